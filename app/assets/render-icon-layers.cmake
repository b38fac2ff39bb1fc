# Renders SVG at each of SIZES into OUT/app_icon_<size>.png (the layers of the .ico).
foreach(size IN LISTS SIZES)
    execute_process(COMMAND ${RSVG} -w ${size} -h ${size} ${SVG} -o ${OUT}/app_icon_${size}.png
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
