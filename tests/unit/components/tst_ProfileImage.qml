import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "ProfileImage"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: profileComponent

        ProfileImage {}
    }

    function init() {
        failOnWarning(/.*/);
    }

    function test_forms_data() {
        return [
            { tag: "splash", splash: true, width: 160, circles: "#ffffff", caption: "#ffffff" },
            { tag: "blue", splash: false, width: 175, circles: Theme.primary, caption: Theme.text }
        ];
    }

    function test_forms(data) {
        const profile = createTemporaryObject(profileComponent, testCase, {
            splash: data.splash,
            source: "qrc:/assets/images/user.png",
            caption: "Loading your contacts"
        });
        compare(profile.width, data.width);
        verify(Qt.colorEqual(profile.circleColor, data.circles));
        verify(Qt.colorEqual(profile.captionColor, data.caption));
        compare(profile.pictureSize, 80);
        verify(profile.height > data.width, "the caption sits under the circles");
        compare(profile.Accessible.name, "Loading your contacts");
    }

    function test_withoutCaptionItIsSquare() {
        const profile = createTemporaryObject(profileComponent, testCase);
        compare(profile.height, profile.width);
        compare(profile.Accessible.name, "Loading");
    }

    function test_circlesPulseOutward() {
        const profile = createTemporaryObject(profileComponent, testCase);
        const first = profile.phase;
        tryVerify(() => profile.phase !== first);
        profile.running = false;
        const stopped = profile.phase;
        wait(50);
        compare(profile.phase, stopped);
    }
}
