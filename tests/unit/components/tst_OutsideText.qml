import QtQuick
import QtTest
import Merovox.Components

// Whatever a shared control is given to show, it shows as it stands: a line break, bold type or a picture
// written as markup stays literal text on one line.
TestCase {
    id: testCase

    name: "OutsideText"
    width: 400
    height: 662
    visible: true
    when: windowShown

    readonly property string markup: "Eve<br><b>+1 800</b>"

    Component {
        id: plainTextComponent

        PlainText {}
    }

    Component {
        id: headerComponent

        Header {
            width: 400
            status: HeaderStatus.Online
            controlsWindow: false
        }
    }

    Component {
        id: appBarComponent

        CustomAppbar {
            width: 400
        }
    }

    Component {
        id: buttonComponent

        MainButton {
            width: 300
        }
    }

    Component {
        id: profileComponent

        ProfileImage {}
    }

    Component {
        id: confirmComponent

        ConfirmDialog {}
    }

    Component {
        id: barComponent

        MessageBar {}
    }

    function init() {
        failOnWarning(/.*/);
    }

    // Every Text below `item` whose text holds `text`.
    function textsShowing(item, text) {
        let found = [];
        if (item.lineCount !== undefined && typeof item.text === "string" && item.text.indexOf(text) >= 0)
            found.push(item);
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(textsShowing(item.children[i], text));
        return found;
    }

    function test_markupIsShownAsText_data() {
        return [
            { tag: "PlainText", component: plainTextComponent, property: "text" },
            { tag: "Header", component: headerComponent, property: "fullName" },
            { tag: "CustomAppbar", component: appBarComponent, property: "title" },
            { tag: "MainButton", component: buttonComponent, property: "text" },
            { tag: "ProfileImage", component: profileComponent, property: "caption" },
            { tag: "ConfirmDialog", component: confirmComponent, property: "message", popup: true },
            { tag: "MessageBar title", component: barComponent, show: [testCase.markup, "Saved"], popup: true },
            { tag: "MessageBar message", component: barComponent, show: ["Saved", testCase.markup], popup: true }
        ];
    }

    function test_markupIsShownAsText(data) {
        const properties = {};
        if (data.property)
            properties[data.property] = markup;
        const control = createTemporaryObject(data.component, testCase, properties);
        if (data.show)
            control.show(data.show[0], data.show[1]);
        else if (data.popup)
            control.open();
        if (data.popup)
            tryCompare(control, "opened", true);
        const texts = textsShowing(data.popup ? control.contentItem : control, markup);
        verify(texts.length > 0, "nothing shows the text");
        for (const text of texts) {
            compare(text.lineCount, 1);
        }
    }
}
