# The build's generator of the table of names (cmake/names_table.cmake) on
# small tables: a good one gives its rows, text and all; each broken one
# stops the generator with FILE:LINE and what is wrong, and writes nothing.
#
#   cmake -DGENERATOR=cmake/names_table.cmake -DWORK=DIR -P check_names_table.cmake

cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

set(header "kind\tnumber\tname\tgauges\tmeaning\teffect\ttarget\tstep\tscale\toffset\tminimum\tmaximum\tends\tstart")
set(pressure "token\t75\tpressure_setting_mb\tkx_altimeter\tmillibars\t-\t-\t-\t-\t-\t949\t1071\tclamp\t1013")
set(up "event\t0x1015B\taltimeter_pressure_up\tkx_altimeter\traises it\tstep\tpressure_setting_mb\t1\t-\t-\t-\t-\t-\t-")

# generate(CASE TEXT RESULT OUTPUT): runs the generator on TEXT
function(generate case text)
    file(WRITE ${WORK}/${case}.tsv "${text}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DNAMES=${case}.tsv -DOUTPUT=${case}.cpp -P ${GENERATOR}
                    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(result ${result} PARENT_SCOPE)
    set(output "${out}" PARENT_SCOPE)
endfunction()

# broken(CASE MESSAGE ROW...): a header and the rows, one line each, must
# fail with MESSAGE as the first line of the output
function(broken case message)
    string(REPLACE ";" "\n" rows "${ARGN}")
    generate(${case} "# a comment\n${rows}\n")
    string(REGEX REPLACE "\n.*" "" first "${output}")
    if(result EQUAL 0 OR NOT first STREQUAL "${case}.tsv:${message}" OR EXISTS ${WORK}/${case}.cpp)
        message("${case}: wanted ${case}.tsv:${message}\n    got status ${result}: ${first}")
        math(EXPR failures "${failures} + 1")
        set(failures ${failures} PARENT_SCOPE)
    endif()
endfunction()

# a good table: semicolons, brackets, quotes and backslashes of the text
# come through as they were; a target defined after its event is found
generate(good "${header}\n${up}\r\n# between\n\ntoken\t1\ttick_count\ta,b\tticks; \"quoted\" [x] back\\slash\t-\t-\t-\t-\t-\t0\t2147483648\twrap\t0\n${pressure}\n")
file(READ ${WORK}/good.cpp table)
foreach(want
        ".number = 0x1015bu, .name = \"altimeter_pressure_up\""
        ".effect = Effect::step, .target = 75u, .step = 1}"
        ".meaning = \"ticks; \\\"quoted\\\" [x] back\\\\slash\""
        ".minimum = 0, .maximum = 2147483648, .ends = Ends::wrap, .start = 0}"
        "name_row_count = 3;")
    string(FIND "${table}" "${want}" at)
    if(NOT result EQUAL 0 OR at LESS 0)
        message("good: status ${result}, no ${want} in\n${table}${output}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

broken(no_column "2: the header has no column start"
       "kind\tnumber\tname\tgauges\tmeaning\teffect\ttarget\tstep\tscale\toffset\tminimum\tmaximum\tends")
broken(fields "3: 3 fields where the header has 14" "${header}" "token\t75\tx")
broken(empty "3: the meaning field is empty (write - for none)"
       "${header}" "token\t75\tx\tg\t\t-\t-\t-\t-\t-\t0\t1\tclamp\t0")
broken(kind "3: kind variable is not token or event"
       "${header}" "variable\t75\tx\tg\tm\t-\t-\t-\t-\t-\t0\t1\tclamp\t0")
broken(name "3: name Pressure is not lower case letters, digits and underscores"
       "${header}" "token\t75\tPressure\tg\tm\t-\t-\t-\t-\t-\t0\t1\tclamp\t0")
broken(twice "4: name pressure_setting_mb is there twice" "${header}" "${pressure}" "${pressure}")
broken(token_twice "4: token 75 is there twice"
       "${header}" "${pressure}" "token\t75\tother\tg\tm\t-\t-\t-\t-\t-\t0\t1\tclamp\t0")
broken(token_number "3: token number 0x4B is not a decimal 32-bit number"
       "${header}" "token\t0x4B\tx\tg\tm\t-\t-\t-\t-\t-\t0\t1\tclamp\t0")
broken(token_big "3: token number 4294967296 is not a decimal 32-bit number"
       "${header}" "token\t4294967296\tx\tg\tm\t-\t-\t-\t-\t-\t0\t1\tclamp\t0")
broken(event_number "4: event number 65883 is not a 0x hex 32-bit number"
       "${header}" "${pressure}" "event\t65883\tx\tg\tm\tstep\tpressure_setting_mb\t1\t-\t-\t-\t-\t-\t-")
broken(event_big "4: event number 0x100000000 is not a 0x hex 32-bit number"
       "${header}" "${pressure}" "event\t0x100000000\tx\tg\tm\tstep\tpressure_setting_mb\t1\t-\t-\t-\t-\t-\t-")
broken(event_twice "5: event 65883 is there twice" "${header}" "${pressure}" "${up}"
       "event\t0x1015b\tx\tg\tm\tstep\tpressure_setting_mb\t1\t-\t-\t-\t-\t-\t-")
broken(effect "4: effect jump is not step, set or toggle"
       "${header}" "${pressure}" "event\t0x1\tx\tg\tm\tjump\tpressure_setting_mb\t1\t-\t-\t-\t-\t-\t-")
broken(target "4: target nowhere is not a token of the table"
       "${header}" "${pressure}" "event\t0x1\tx\tg\tm\tstep\tnowhere\t1\t-\t-\t-\t-\t-\t-")
broken(target_event "5: target altimeter_pressure_up is not a token of the table" "${header}" "${pressure}" "${up}"
       "event\t0x1\tx\tg\tm\ttoggle\taltimeter_pressure_up\t-\t-\t-\t-\t-\t-\t-")
broken(step "4: step - is not a number"
       "${header}" "${pressure}" "event\t0x1\tx\tg\tm\tstep\tpressure_setting_mb\t-\t-\t-\t-\t-\t-\t-")
broken(set_scale "4: scale half is not a number"
       "${header}" "${pressure}" "event\t0x1\tx\tg\tm\tset\tpressure_setting_mb\t-\thalf\t0\t-\t-\t-\t-")
broken(toggle_step "4: a toggle has no step: write -"
       "${header}" "${pressure}" "event\t0x1\tx\tg\tm\ttoggle\tpressure_setting_mb\t1\t-\t-\t-\t-\t-\t-")
broken(event_range "4: an event has no minimum: write -"
       "${header}" "${pressure}" "event\t0x1\tx\tg\tm\tstep\tpressure_setting_mb\t1\t-\t-\t0\t-\t-\t-")
broken(token_effect "3: a token has no effect: write -"
       "${header}" "token\t75\tx\tg\tm\tstep\t-\t-\t-\t-\t0\t1\tclamp\t0")
broken(ends "3: ends bounce is not clamp, wrap or -"
       "${header}" "token\t75\tx\tg\tm\t-\t-\t-\t-\t-\t0\t1\tbounce\t0")
broken(half_range "3: a range needs its ends: clamp or wrap"
       "${header}" "token\t75\tx\tg\tm\t-\t-\t-\t-\t-\t0\t-\t-\t0")
broken(minimum "3: minimum 1e3x is not a number"
       "${header}" "token\t75\tx\tg\tm\t-\t-\t-\t-\t-\t1e3x\t1\tclamp\t0")
broken(empty_range "3: minimum 5 is not below maximum 5"
       "${header}" "token\t75\tx\tg\tm\t-\t-\t-\t-\t-\t5\t5\tclamp\t5")
broken(start "3: start 1072 lies outside the range"
       "${header}" "token\t75\tx\tg\tm\t-\t-\t-\t-\t-\t949\t1071\tclamp\t1072")
broken(start_wrap "3: start 360 lies outside the range"
       "${header}" "token\t81\tx\tg\tm\t-\t-\t-\t-\t-\t0\t360\twrap\t360")
broken(start_number "3: start none is not a number"
       "${header}" "token\t81\tx\tg\tm\t-\t-\t-\t-\t-\t-\t-\t-\tnone")
broken(no_header "1: no header row" "# only comments")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} cases of the names table generator failed")
endif()
message("names table generator: every case held")
