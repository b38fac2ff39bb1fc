import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Merovox.Components
import Merovox.Contacts

// "Bulk Import": a CSV file of contacts, picked or dropped on the page, checked (a .csv of at most 2 MB)
// and uploaded to the account service, which imports it. The start view offers the ready-made template;
// the ready view uploads; the error view says why a file was refused. Every upload ends in the start view
// with a message saying how it went.
Item {
    id: page

    readonly property alias appBar: appBar
    readonly property alias importer: importer

    function selectFile() {
        importer.forgetFile();
        picker.open(page.Window.window);
    }

    implicitWidth: 400
    implicitHeight: 662

    Accessible.role: Accessible.Pane
    Accessible.name: "Bulk Import"

    BulkImport {
        id: importer

        onUploadFinished: imported => bar.show(imported ? "operation accomplished successfully"
                                                        : "The contacts could not be imported")
        onTemplateDownloading: bar.show("wait a moment")
    }

    FilePicker {
        id: picker

        objectName: "picker"
        title: "Select a file"
        onPicked: file => importer.chooseFile(file)
    }

    MessageBar {
        id: bar

        objectName: "messageBar"
        bottomSpace: 88
    }

    component Body: PlainText {
        color: Theme.text
        font.pixelSize: Theme.fontBody
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component Divider: Rectangle {
        width: parent.width
        height: 1
        color: Theme.border
    }

    // "Please use this template to fill your contacts", with the link.
    component TemplateLine: Flow {
        width: parent.width
        spacing: 0

        Body { text: "Please use " }
        CustomInkWell {
            objectName: "templateLink"
            width: link.implicitWidth
            height: link.implicitHeight
            accessibleName: "this template"
            onTapped: importer.openTemplate()

            PlainText {
                id: link

                text: "this template"
                color: Theme.primaryStrong
                font.pixelSize: Theme.fontBody
                font.underline: true
            }
        }
        Body { text: " to fill your contacts" }
    }

    component SelectButton: MainButton {
        objectName: "selectButton"
        text: "Select a file"
        onClicked: page.selectFile()
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Bulk Import"
    }

    ProfileImage {
        objectName: "importing"
        anchors.centerIn: parent
        visible: importer.view === BulkImport.Importing
        caption: "Importing  your contacts"
    }

    Rectangle {
        id: panel

        anchors.top: appBar.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 40
        height: content.height + 40
        visible: importer.view !== BulkImport.Importing
        radius: Theme.radius
        border.color: Theme.border

        Column {
            id: content

            x: 20
            y: 20
            width: parent.width - 40
            spacing: 16

            // Start view
            Column {
                objectName: "startView"
                width: parent.width
                visible: importer.view === BulkImport.Start
                spacing: 16

                Row {
                    width: parent.width
                    spacing: 10

                    TintedIcon {
                        width: 22
                        height: 22
                        source: "qrc:/assets/icons/info.png"
                        color: Theme.primary
                    }

                    Body {
                        width: parent.width - 32
                        textFormat: Text.StyledText
                        text: "You can import your contacts using CSV, file should <b>be comma-separated</b>"
                        Accessible.name: "You can import your contacts using CSV, file should be comma-separated"
                    }
                }

                TemplateLine {}

                Divider {}

                DropArea {
                    id: dropZone

                    objectName: "dropZone"
                    width: parent.width
                    height: 200
                    enabled: importer.view === BulkImport.Start
                    onEntered: drag => {
                        drag.accept(Qt.CopyAction);
                        importer.dragging = true;
                    }
                    onExited: importer.dragging = false
                    onDropped: drop => {
                        drop.accept(Qt.CopyAction);
                        importer.dropFiles(drop.urls);
                    }

                    Shape {
                        anchors.fill: parent

                        ShapePath {
                            strokeColor: Theme.grey
                            strokeWidth: 1.5
                            strokeStyle: ShapePath.DashLine
                            dashPattern: [3, 3]
                            fillColor: "transparent"
                            startX: 1
                            startY: 1
                            PathLine { x: dropZone.width - 1; y: 1 }
                            PathLine { x: dropZone.width - 1; y: dropZone.height - 1 }
                            PathLine { x: 1; y: dropZone.height - 1 }
                            PathLine { x: 1; y: 1 }
                        }
                    }

                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 40
                        spacing: 10

                        Body {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Drag and Drop your files here"
                            font.weight: Font.DemiBold
                        }
                        Body {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "or"
                            color: Theme.textSecondary
                        }
                        SelectButton {
                            width: parent.width
                        }
                    }

                    Rectangle {
                        objectName: "dragLayer"
                        anchors.fill: parent
                        visible: importer.dragging
                        color: Qt.rgba(0, 0, 0, 0.5)

                        TintedIcon {
                            anchors.centerIn: parent
                            width: 48
                            height: 48
                            source: "qrc:/assets/icons/plus.png"
                            color: "white"
                        }
                    }
                }
            }

            // Ready view
            Column {
                objectName: "readyView"
                width: parent.width
                visible: importer.view === BulkImport.Ready
                spacing: 16

                Body {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Your file is ready to be uploaded, please click \u2028upload to proceed!"
                }

                Divider {}

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/assets/images/csv.png"
                }

                Body {
                    objectName: "fileName"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: importer.fileName
                    font.weight: Font.DemiBold
                }

                MainButton {
                    objectName: "uploadButton"
                    width: parent.width
                    text: "Upload"
                    onClicked: importer.upload()
                }
            }

            // Error view
            Column {
                objectName: "errorView"
                width: parent.width
                visible: importer.view === BulkImport.Refused
                spacing: 16

                Body {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Something wrong with your File!"
                    font.weight: Font.Bold
                }

                Divider {}

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    source: "qrc:/assets/icons/remove.png"
                }

                Body {
                    objectName: "importError"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: importer.importError
                    color: Theme.danger
                }

                TemplateLine {
                    visible: importer.notCsv
                }

                SelectButton {
                    width: parent.width
                }
            }
        }
    }
}
