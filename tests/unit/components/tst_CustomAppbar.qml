import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "CustomAppbar"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: appBarComponent

        CustomAppbar {
            width: 400
            title: "Dialer"
            fullName: "Alex Morgan"
            header.controlsWindow: false
        }
    }

    Component {
        id: actionComponent

        IconButton {
            source: "qrc:/assets/icons/accept.png"
            accessibleName: "Save"
        }
    }

    SignalSpy {
        id: settings

        signalName: "settingsClicked"
    }

    SignalSpy {
        id: volume

        signalName: "volumeClicked"
    }

    SignalSpy {
        id: signOut

        signalName: "signOutClicked"
    }

    function init() {
        failOnWarning(/.*/);
    }

    function makeAppBar(properties) {
        const appBar = createTemporaryObject(appBarComponent, testCase, properties);
        for (const spy of [settings, volume, signOut]) {
            spy.clear();
            spy.target = appBar;
        }
        return appBar;
    }

    function tapAll(appBar) {
        for (const name of ["settingsIcon", "volumeIcon", "signOutIcon"])
            mouseClick(findChild(appBar, name));
    }

    function test_iconsRunTheirActions() {
        const appBar = makeAppBar({});
        compare(appBar.height, 35 + 55);
        tapAll(appBar);
        compare(settings.count, 1);
        compare(volume.count, 1);
        compare(signOut.count, 1);
    }

    function test_iconForms_data() {
        return [
            { tag: "a page", properties: {}, settings: "settingsunActive.png", volume: "volumeunactives.jpg", settingsCount: 1, volumeCount: 1 },
            { tag: "the settings page", properties: { settingsEnabled: false }, settings: "settingsActive.png", volume: "volumeunactives.jpg", settingsCount: 0, volumeCount: 1 },
            { tag: "the audio page", properties: { volumeActive: true, volumeEnabled: false }, settings: "settingsunActive.png", volume: "volumeActeive.png", settingsCount: 1, volumeCount: 0 }
        ];
    }

    function test_iconForms(data) {
        const appBar = makeAppBar(data.properties);
        verify(findChild(appBar, "settingsIcon").source.toString().endsWith("/assets/icons/" + data.settings));
        verify(findChild(appBar, "volumeIcon").source.toString().endsWith("/assets/icons/" + data.volume));
        tapAll(appBar);
        compare(settings.count, data.settingsCount);
        compare(volume.count, data.volumeCount);
        compare(signOut.count, 1);
    }

    function test_connectionDrivesTheStrip() {
        const appBar = makeAppBar({ connected: false, dnd: false });
        compare(appBar.header.statusText, "Offline - Alex Morgan");
        appBar.connected = true;
        compare(appBar.header.statusText, "Online - Alex Morgan");
        appBar.dnd = true;
        compare(appBar.header.statusText, "Do not Disturb");
    }

    function test_actionsReplaceTheStandardIcons() {
        const appBar = makeAppBar({});
        const save = createTemporaryObject(actionComponent, testCase);
        appBar.actions = [save];
        verify(!findChild(appBar, "settingsIcon").visible);
        verify(!findChild(appBar, "signOutIcon").visible);
        verify(save.visible);
        tryVerify(() => save.mapToItem(appBar, save.width, 0).x === appBar.width - 20);
    }
}
