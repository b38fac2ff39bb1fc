import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Merovox.Components
import Merovox.Account

// Every shared control in each of its states. "controls" lays them out side by side, "popups" opens the
// dialog and the message bars over a page, "splash" shows the splash screen in the program's window size.
Window {
    id: gallery

    property string view: "controls"

    function report(control, what) {
        console.log(control + ": " + what);
    }

    title: "Merovox gallery"
    width: view === "controls" ? 1240 : 400
    height: view === "controls" ? 820 : 662
    color: Theme.background
    visible: true

    Loader {
        anchors.fill: parent
        sourceComponent: gallery.view === "popups" ? popups : gallery.view === "splash" ? splash : controls
    }

    Component {
        id: splash

        SplashScreen {
            objectName: "control:SplashScreen"
        }
    }

    Component {
        id: controls

        RowLayout {
            spacing: 24

            // The app's own width: the strips and bars as the pages show them.
            Column {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 400
                spacing: 6

                Header {
                    objectName: "control:Header logo"
                    width: 400
                    controlsWindow: false
                    onMinimizeClicked: gallery.report("Header", "minimize")
                    onCloseClicked: gallery.report("Header", "close")
                }
                Header {
                    objectName: "control:Header online"
                    width: 400
                    status: HeaderStatus.Online
                    fullName: "Alex Morgan"
                    windowButtons: false
                }
                Header {
                    objectName: "control:Header offline"
                    width: 400
                    status: HeaderStatus.Offline
                    fullName: "Alex Morgan"
                    windowButtons: false
                }
                Header {
                    objectName: "control:Header do not disturb"
                    width: 400
                    status: HeaderStatus.Online
                    fullName: "Alex Morgan"
                    dnd: true
                    windowButtons: false
                }
                CustomAppbar {
                    objectName: "control:CustomAppbar"
                    width: 400
                    title: "Dialer"
                    fullName: "Alex Morgan"
                    header.windowButtons: false
                    onSettingsClicked: gallery.report("CustomAppbar", "settings")
                    onVolumeClicked: gallery.report("CustomAppbar", "volume")
                    onSignOutClicked: gallery.report("CustomAppbar", "sign out")
                }
                CustomAppbar {
                    objectName: "control:CustomAppbar settings page"
                    width: 400
                    title: "Settings"
                    connected: false
                    fullName: "Alex Morgan"
                    settingsEnabled: false
                    header.windowButtons: false
                }
                CustomAppbar {
                    objectName: "control:CustomAppbar with actions"
                    width: 400
                    title: "Edit Contact"
                    fullName: "Alex Morgan"
                    header.windowButtons: false
                    actions: [
                        IconButton {
                            source: "qrc:/assets/icons/delete.png"
                            accessibleName: "Delete"
                            onTapped: gallery.report("Edit Contact", "delete")
                        },
                        IconButton {
                            source: "qrc:/assets/icons/remove.png"
                            accessibleName: "Cancel"
                            onTapped: gallery.report("Edit Contact", "cancel")
                        },
                        IconButton {
                            source: "qrc:/assets/icons/accept.png"
                            accessibleName: "Save"
                            onTapped: gallery.report("Edit Contact", "save")
                        }
                    ]
                }
            }

            // Inputs and buttons.
            Column {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 340
                Layout.topMargin: 16
                spacing: 12

                MainTextField {
                    objectName: "control:MainTextField email"
                    width: 340
                    hint: "Email Address"
                    keyboard: "email"
                    onChanged: text => gallery.report("Email Address", "changed " + text)
                    onSubmitted: text => gallery.report("Email Address", "submitted " + text)
                }
                MainTextField {
                    objectName: "control:MainTextField password"
                    width: 340
                    hint: "Password"
                    keyboard: "password"
                    text: "merovox-demo"
                    onSubmitted: gallery.report("Password", "submitted")
                }
                MainTextField {
                    objectName: "control:MainTextField password shown"
                    width: 340
                    hint: "Password shown"
                    keyboard: "password"
                    passwordVisible: true
                    text: "merovox-demo"
                }
                MainTextField {
                    objectName: "control:MainTextField search"
                    width: 340
                    hint: "Search by name, company or number"
                    searchSymbol: true
                }
                MainButton {
                    objectName: "control:MainButton"
                    width: 340
                    text: "Sign in"
                    onClicked: gallery.report("Sign in", "clicked")
                }
                MainButton {
                    objectName: "control:MainButton loading"
                    width: 340
                    text: "Upload"
                    loading: true
                    onClicked: gallery.report("Upload", "clicked")
                }
                MainButton {
                    objectName: "control:MainButton disabled"
                    width: 340
                    text: "Transfer"
                    enabled: false
                }
                ContactTextField {
                    objectName: "control:ContactTextField"
                    width: 340
                    hint: "Company Name"
                    text: "Merovox Demo"
                }
                ContactTextField {
                    objectName: "control:ContactTextField required"
                    width: 340
                    hint: "First Name"
                    required: true
                }
            }

            // Pictures, the loading indicator and the tappable area.
            Column {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.topMargin: 16
                spacing: 16

                Row {
                    spacing: 16

                    ProfileImage {
                        objectName: "control:ProfileImage"
                        source: "qrc:/assets/images/user.png"
                        caption: "Loading your contacts"
                    }
                    Rectangle {
                        width: 200
                        height: 215
                        radius: 12
                        color: Theme.primary

                        Image {
                            anchors.fill: parent
                            source: "qrc:/assets/images/background.png"
                            fillMode: Image.PreserveAspectCrop
                        }
                        ProfileImage {
                            objectName: "control:ProfileImage splash"
                            anchors.centerIn: parent
                            splash: true
                            source: "qrc:/assets/images/logo.png"
                        }
                    }
                }
                Row {
                    spacing: 16

                    LogoText {
                        objectName: "control:LogoText"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        width: 200
                        height: 44
                        radius: 8
                        color: Theme.primary

                        LogoText {
                            objectName: "control:LogoText light"
                            anchors.centerIn: parent
                            light: true
                        }
                    }
                }
                Row {
                    spacing: 16

                    Rectangle {
                        objectName: "control:CustomInkWell"
                        width: 160
                        height: 44
                        radius: 8
                        border.color: Theme.border

                        CustomInkWell {
                            anchors.fill: parent
                            accessibleName: "+ Add to contacts"
                            longPressEnabled: true
                            onTapped: gallery.report("+ Add to contacts", "tapped")
                            onLongPressed: gallery.report("+ Add to contacts", "long pressed")
                        }
                        Text {
                            anchors.centerIn: parent
                            text: "+ Add to contacts"
                            color: Theme.primary
                            font.pixelSize: Theme.fontBody
                        }
                    }
                    Spinner {
                        objectName: "control:Spinner"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                    }
                }
                Flow {
                    width: 400
                    spacing: 10

                    Repeater {
                        model: ["User", "call-log-1", "settingsActive", "settingsunActive", "volumeActeive",
                            "power-off", "arrow", "remove", "accept", "delete", "search", "eye", "eye-off",
                            "backspace", "plus", "info", "phone", "play-circle", "pause-circle"]

                        TintedIcon {
                            required property string modelData
                            source: "qrc:/assets/icons/" + modelData + ".png"
                        }
                    }
                    Repeater {
                        model: ["dialer", "dial-pad", "pause", "data-transfer", "mute-audio", "volumewithe"]

                        Rectangle {
                            required property string modelData
                            width: 33
                            height: 33
                            radius: 16.5
                            color: Theme.primary

                            TintedIcon {
                                anchors.centerIn: parent
                                source: "qrc:/assets/icons/" + parent.modelData + ".png"
                                color: parent.modelData === "pause" ? Theme.highlight : "transparent"
                            }
                        }
                    }
                    Repeater {
                        model: ["missed_call", "outbound_call", "Inbound_call", "logo_true", "logo_false",
                            "dndicon", "User2"]

                        Image {
                            required property string modelData
                            source: "qrc:/assets/images/" + modelData + ".png"
                        }
                    }
                }
            }
        }
    }

    Component {
        id: popups

        Item {
            Image {
                anchors.fill: parent
                source: "qrc:/assets/images/background.png"
                fillMode: Image.PreserveAspectCrop
            }
            ConfirmDialog {
                id: confirm

                objectName: "control:ConfirmDialog"
                picture: "qrc:/assets/icons/power-off2.png"
                message: "Are you sure you want to log out?"
                onConfirmed: gallery.report("ConfirmDialog", "confirmed")
            }
            MessageBar {
                id: missed

                objectName: "control:MessageBar glass"
                tone: "glass"
                duration: 600000
            }
            MessageBar {
                id: done

                objectName: "control:MessageBar dark"
                duration: 600000
            }
            Component.onCompleted: {
                missed.show("Missed call", "Sam Rivera", "qrc:/assets/images/missed_call.png");
                done.show("operation accomplished successfully");
                confirm.open();
            }
        }
    }
}
