# merovox_add_feature(<name> URI <uri> [SOURCES ...] [QML_FILES ...] [RESOURCES ...] [LIBRARIES ...])
#
# One feature folder of the application: a static library that is also a QML module. The shared `app`
# library links every feature and imports its QML plugin (see app/CMakeLists.txt).
function(merovox_add_feature name)
    cmake_parse_arguments(ARG "" "URI" "SOURCES;QML_FILES;RESOURCES;LIBRARIES;DEPENDENCIES" ${ARGN})
    set(target merovox_${name})
    qt_add_library(${target} STATIC)
    qt_add_qml_module(${target}
        URI ${ARG_URI}
        VERSION 1.0
        RESOURCE_PREFIX /qt/qml
        SOURCES ${ARG_SOURCES}
        QML_FILES ${ARG_QML_FILES}
        RESOURCES ${ARG_RESOURCES}
        DEPENDENCIES QtQuick ${ARG_DEPENDENCIES}
    )
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick ${ARG_LIBRARIES}
                                    PRIVATE merovox_warnings)
    string(REPLACE "." "_" plugin_class "${ARG_URI}Plugin")
    set_property(GLOBAL APPEND PROPERTY MEROVOX_FEATURES ${target})
    set_property(GLOBAL APPEND PROPERTY MEROVOX_QML_PLUGINS ${plugin_class})
endfunction()
