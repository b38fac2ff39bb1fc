import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components
import Merovox.Account

// Where a member without a remembered session signs in. The home shell opens only once the PBX has
// accepted the registration; a refusal because another device holds the account offers to take it over.
// The e-mail field holds the focus when the screen opens.
FocusScope {
    id: screen

    property bool forcedLogout: false

    signal signedIn

    function attempt() {
        controller.signIn(email.text, password.text, remember.checked);
    }

    objectName: "/SignInScreen"

    SignInController {
        id: controller

        onRegistered: screen.signedIn()
        onTakeOverOffered: takeOver.open()
        onForceLoginAnswered: done => {
            takeOver.requesting = false;
            if (!done)
                return;
            takeOver.close();
            signingIn.open();
            controller.signInAfterTakeOver();
        }
        onTakeOverRetryDue: screen.attempt()
    }

    UpdateCheck {
        id: updateCheck

        onUpdateDue: (text, forceUpdate, appUrl) => {
            updatePrompt.text = text;
            updatePrompt.forceUpdate = forceUpdate;
            updatePrompt.appUrl = appUrl;
            updatePrompt.open();
        }
    }

    Component.onCompleted: {
        if (forcedLogout)
            forcedLogoutDialog.open();
        updateCheck.run();
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Header {
        id: header

        width: parent.width
        status: HeaderStatus.Logo
    }

    Flickable {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: form.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: form

            x: 32
            y: 16
            width: parent.width - 64
            spacing: 14

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                radius: 48
                color: Theme.primaryLight
                border.color: Theme.primaryRing
                border.width: 2

                Image {
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    source: "qrc:/assets/images/logo.png"
                    smooth: true
                    mipmap: true
                }
            }

            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                bottomPadding: 6
                text: "Sign in"
                color: Theme.text
                font.pixelSize: Theme.fontHeading
                font.weight: Font.Bold

                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Column {
                width: parent.width
                spacing: 4

                MainTextField {
                    id: email

                    objectName: "emailField"
                    width: parent.width
                    focus: true
                    hint: "Email Address"
                    keyboard: "email"
                    onSubmitted: screen.attempt()
                }

                PlainText {
                    objectName: "invalidEmail"
                    leftPadding: 4
                    visible: email.text.length > 0 && !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.text)
                    text: "invalid Email"
                    color: Theme.danger
                    font.pixelSize: Theme.fontSmall

                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            MainTextField {
                id: password

                objectName: "passwordField"
                width: parent.width
                hint: "Password"
                keyboard: "password"
                onSubmitted: screen.attempt()
            }

            PlainText {
                objectName: "errorLine"
                width: parent.width
                visible: controller.errorVisible
                text: controller.errorText
                color: Theme.danger
                font.pixelSize: Theme.fontBody
                wrapMode: Text.WordWrap

                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            CheckBox {
                id: remember

                objectName: "rememberMe"
                leftPadding: 0
                text: "Remember me"
                font.pixelSize: Theme.fontBody
                Accessible.onToggleAction: remember.toggle()
                Accessible.onPressAction: remember.toggle()

                indicator: Rectangle {
                    x: remember.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 4
                    color: remember.checked ? Theme.primary : Theme.background
                    border.color: remember.checked ? Theme.primary : Theme.grey
                    border.width: 1.5

                    TintedIcon {
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        visible: remember.checked
                        source: "qrc:/assets/icons/check.png"
                        color: "white"
                    }
                }
                FocusRing {
                    shown: remember.visualFocus
                    radius: 6
                }
                contentItem: PlainText {
                    leftPadding: remember.indicator.width + 10
                    text: remember.text
                    font: remember.font
                    color: Theme.text
                    verticalAlignment: Text.AlignVCenter
                }
            }

            MainButton {
                objectName: "signInButton"
                width: parent.width
                text: "Sign in"
                loading: controller.isLoading
                onClicked: screen.attempt()
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 4

                PlainText {
                    text: "Forgot your password? | "
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontBody

                    CustomInkWell {
                        anchors.fill: parent
                        accessibleName: "Forgot your password?"
                        onTapped: controller.openPasswordReset()
                    }
                }

                PlainText {
                    text: "Sign up"
                    color: Theme.primaryStrong
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.DemiBold

                    CustomInkWell {
                        anchors.fill: parent
                        accessibleName: "Sign up"
                        onTapped: controller.openRegistration()
                    }
                }
            }
        }
    }

    TakeOverDialog {
        id: takeOver

        onForceLoginRequested: {
            requesting = true;
            controller.forceLogin();
        }
    }

    SigningInDialog {
        id: signingIn
    }

    ForcedLogoutDialog {
        id: forcedLogoutDialog

        controller: controller
    }

    UpdateDialog {
        id: updatePrompt

        check: updateCheck
    }
}
