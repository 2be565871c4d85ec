# Runs the layer check on a small tree that breaks the table (tests/layers/src), and on a table
# whose arrow points up, and passes only when the check fails and names each break and nothing
# in the files that keep the table.
#
#   cmake -DCHECK=<cmake/check_layers.cmake> -DTREE=<tests/layers> -P check_refuses.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${TREE} -P "${CHECK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree that breaks the layers")
endif()
set(expected
    "src/model/reaches_up.h: #include \"link/serial_line.h\": model may not include link"
    "src/cli/shows_a_window.cpp: #  include <widgets/prompter.h>: cli may not include widgets"
    "src/cli/shows_a_window.cpp: #include \"../app/tmain.h\" names no layer's folder"
    "src/extra/ is not in the table of layers"
    "The layers are broken in 4 place\\(s\\)")
foreach(line IN LISTS expected)
    if(NOT output MATCHES "${line}")
        message(FATAL_ERROR "the check did not report: ${line}")
    endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${TREE} -DLAYERS=${TREE}/upward_table.txt
                -P "${CHECK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0 OR NOT output MATCHES "table: model may include link, which stands above it")
    message(FATAL_ERROR "the check did not refuse a table whose arrow points up")
endif()
