# The browser tree's tests (label "web"), included by src/web/CMakeLists.txt into its own
# scope: the site and the page's link options are its. The tests of the pages are those
# of the tables of browser_tests.py, page_tests.py and first_visit.py
# (tests/harness/listed_tests.cmake).
set(tests_src ${PROJECT_SOURCE_DIR}/tests)
include_directories(${tests_src})  # common/: the shared key events and scripted clock

# The pinned plays replayed under node, from the same test source as the native tree.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_executable(replay_tests ${tests_src}/rules/test_replay.cpp ${tests_src}/rules/test_solver.cpp
  ${tests_src}/rules/fakes.cpp ${tests_src}/rules/replay.cpp ${tests_src}/rules/solver.cpp
  ${tests_src}/rules/start_rule.cpp ${tests_src}/rules/person.cpp)
target_link_libraries(replay_tests PRIVATE quandrix_rules gtest_main)
target_compile_definitions(replay_tests PRIVATE
  QUANDRIX_PINNED_PLAYS="${tests_src}/rules/pinned_plays.txt")
foreach(target replay_tests gtest gtest_main)
  target_compile_options(${target} PRIVATE -fexceptions)
endforeach()
target_link_options(replay_tests PRIVATE -fexceptions -sNODERAWFS=1 -sENVIRONMENT=node
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
# Node's own fetch would take the wasm file's path for a web address.
add_test(NAME web.replay COMMAND node --no-experimental-fetch $<TARGET_FILE:replay_tests>)
set_tests_properties(web.replay PROPERTIES LABELS web TIMEOUT 120)

# The browser layer's own display under node: the format the game draws in.
add_executable(web_display_tests ${tests_src}/web/test_web_display.cpp)
target_link_libraries(web_display_tests PRIVATE quandrix_web_platform gtest_main)
target_compile_options(web_display_tests PRIVATE -fexceptions)
target_link_options(web_display_tests PRIVATE -fexceptions -sENVIRONMENT=node
  --js-library ${CMAKE_CURRENT_SOURCE_DIR}/page_library.js)
add_test(NAME web.display COMMAND node --no-experimental-fetch $<TARGET_FILE:web_display_tests>)
set_tests_properties(web.display PROPERTIES LABELS web TIMEOUT 60)

# The scripted run of tests/web/scripted_run.cpp as a page, beside the same run natively
# (the native tree's tests/web/scripted_run): the pictures of both must be the same.
include(${tests_src}/web/level1_play.cmake)
set(QUANDRIX_SCRIPTED ${CMAKE_BINARY_DIR}/scripted)
add_executable(scripted_page ${game_src}/shell/main.cpp ${tests_src}/web/scripted_run.cpp
  ${tests_src}/common/clock_wraps.cpp)
target_link_libraries(scripted_page PRIVATE quandrix_web_game)
target_compile_definitions(scripted_page PRIVATE ${QUANDRIX_LEVEL1_DEFINITIONS})
target_link_options(scripted_page PRIVATE ${QUANDRIX_WEB_LINK} ${QUANDRIX_SCRIPTED_WRAPS})
set_target_properties(scripted_page PROPERTIES OUTPUT_NAME index SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${QUANDRIX_SCRIPTED} LINK_DEPENDS "${QUANDRIX_WEB_LINK_DEPENDS}")
quandrix_site_files(${QUANDRIX_SCRIPTED} ${CMAKE_CURRENT_BINARY_DIR}/scripted-files.stamp)
quandrix_offline(${QUANDRIX_SCRIPTED} scripted_page ${CMAKE_CURRENT_BINARY_DIR}/scripted-files.stamp
  ${CMAKE_CURRENT_BINARY_DIR}/scripted-offline.stamp)
add_custom_target(quandrix_scripted ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/scripted-offline.stamp)
add_dependencies(quandrix_scripted quandrix_player)

# The pages in headless chromium, Firefox (over WebDriver BiDi) and WebKit (WebKitGTK's
# MiniBrowser over WebDriver), each with its own driver (tests/drivers/devtools.py,
# bidi.py, webdriver.py), against the native game, whose scripted run comes from the
# native tree (build/ by default): the scripted run and the site's keys
# (browser_tests.py), the page on phones, tablets and larger screens, by touch, offline,
# by a gamepad and beside the host's own pages, in each engine (page_tests.py), and a
# first visit counted at the server (first_visit.py).
set(QUANDRIX_NATIVE_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
  "The native build tree that holds tests/web/scripted_run")
include(${tests_src}/harness/listed_tests.cmake)
set(page_args --data ${PROJECT_SOURCE_DIR}/data --source ${PROJECT_SOURCE_DIR}
  --artifacts ${CMAKE_BINARY_DIR}/web-artifacts --site ${QUANDRIX_SITE})
quandrix_listed_tests(${tests_src}/web/browser_tests.py ARGS ${page_args}
  --native-run ${QUANDRIX_NATIVE_BUILD}/tests/web/scripted_run --page ${QUANDRIX_SCRIPTED}
  --native-game ${QUANDRIX_NATIVE_BUILD}/quandrix)
quandrix_listed_tests(${tests_src}/web/page_tests.py ARGS ${page_args}
  --native-run ${QUANDRIX_NATIVE_BUILD}/tests/web/scripted_run)
quandrix_listed_tests(${tests_src}/web/first_visit.py ARGS ${page_args})
# The site on Debian's nginx, Apache and lighttpd configured as docs/browser.md says, at a
# site's root and in a sub-path, counted from each server's own log (hosts.py).
quandrix_listed_tests(${tests_src}/web/hosts.py ARGS ${page_args})
