import QtQuick
import QtTest
import Merovox.Settings

TestCase {
    id: testCase

    name: "SettingsPages"
    width: 400
    height: 614
    visible: true
    when: windowShown

    Component {
        id: optionsComponent

        CallOptionsScreen {
            width: 400
            height: 614
            player: fixture.player
        }
    }

    Component {
        id: audioComponent

        AudioSettingsScreen {
            width: 400
            height: 614
        }
    }

    SignalSpy { id: dndStored; signalName: "dndStored" }
    SignalSpy { id: waitingStored; signalName: "callWaitingStored" }

    function test_firstVisitAndSwitches() {
        fixture.forget("callwaiting");
        fixture.forget("DND");
        const page = createTemporaryObject(optionsComponent, testCase);
        dndStored.target = page;
        waitingStored.target = page;
        dndStored.clear();
        const waiting = findChild(page, "Call Waiting");
        const dnd = findChild(page, "DND");
        verify(waiting.checked);
        verify(!dnd.checked);
        compare(fixture.preference("callwaiting"), true);
        compare(fixture.preference("DND"), undefined);
        compare(findChild(page, "ringtoneList").displayText, "Default Ringtone");

        mouseClick(dnd);
        verify(dnd.checked);
        compare(dndStored.count, 1);
        compare(fixture.preference("DND"), true);
        mouseClick(dnd);
        compare(fixture.preference("DND"), false);
        compare(dndStored.count, 2);
    }

    function test_previewButtonShowsWhatPlays() {
        const page = createTemporaryObject(optionsComponent, testCase);
        const button = findChild(page, "previewButton");
        verify(String(button.source).endsWith("play-circle.png"));
        mouseClick(button);
        verify(String(button.source).endsWith("pause-circle.png"));
        mouseClick(button);
        verify(String(button.source).endsWith("play-circle.png"));
    }

    function test_audioListsFollowTheDevices() {
        fixture.forget("deviceIdAudioInput");
        fixture.forget("labelAudioInput");
        fixture.setDevices([["audioinput", "a", "A"], ["audioinput", "b", "B"], ["audioinput", "c", "C"],
                            ["audiooutput", "s", "Speaker"]]);
        const page = createTemporaryObject(audioComponent, testCase);
        const microphones = findChild(page, "microphoneList");
        const speakers = findChild(page, "speakerList");
        compare(microphones.count, 3);
        compare(microphones.displayText, "A");

        microphones.chosen("B");
        compare(fixture.preference("deviceIdAudioInput"), "b");
        compare(microphones.displayText, "B");

        // A headset plugged in while the page is open joins both lists.
        fixture.setDevices([["audioinput", "a", "A"], ["audioinput", "b", "B"], ["audioinput", "c", "C"],
                            ["audioinput", "h-in", "Headset"], ["audiooutput", "s", "Speaker"],
                            ["audiooutput", "h-out", "Headset"]]);
        compare(microphones.count, 4);
        compare(speakers.count, 2);
        compare(microphones.displayText, "B");
    }
}
