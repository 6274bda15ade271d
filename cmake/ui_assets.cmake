# The front end: `npm run build` in ui/ (into ui/dist), then every file of the build Brotli-compressed into
# k5_ui_assets, a library only the app links. Any change under ui/ reruns both steps.
set(K5_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(K5_UI_STAMP ${CMAKE_BINARY_DIR}/ui-build.stamp)
set(K5_UI_CPP ${CMAKE_BINARY_DIR}/ui_assets.cpp)
set(K5_UI_BIN ${CMAKE_BINARY_DIR}/ui_assets.bin)

find_program(K5_NPM npm REQUIRED)
file(GLOB_RECURSE K5_UI_INPUTS CONFIGURE_DEPENDS ${K5_UI_DIR}/src/* ${K5_UI_DIR}/public/*)
list(APPEND K5_UI_INPUTS ${K5_UI_DIR}/index.html ${K5_UI_DIR}/package.json ${K5_UI_DIR}/package-lock.json
     ${K5_UI_DIR}/vite.config.ts ${K5_UI_DIR}/tsconfig.json)

add_executable(k5_embed_ui_assets ${CMAKE_SOURCE_DIR}/cmake/embed_ui_assets.cpp)
target_link_libraries(k5_embed_ui_assets PRIVATE PkgConfig::BROTLI)

add_custom_command(
  OUTPUT ${K5_UI_STAMP} ${K5_UI_DIR}/dist/index.html
  # node_modules normally comes from scripts/install-deps; a bare cmake build installs it from the lock file.
  COMMAND sh -c "cmp -s package-lock.json node_modules/.k5-lock-stamp || { ${K5_NPM} ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.k5-lock-stamp; }"
  COMMAND ${K5_NPM} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${K5_UI_STAMP}
  WORKING_DIRECTORY ${K5_UI_DIR}
  DEPENDS ${K5_UI_INPUTS}
  COMMENT "Building the front end"
  VERBATIM)

add_custom_command(
  OUTPUT ${K5_UI_CPP} ${K5_UI_BIN}
  COMMAND k5_embed_ui_assets ${K5_UI_DIR}/dist ${K5_UI_CPP} ${K5_UI_BIN}
  DEPENDS ${K5_UI_STAMP} k5_embed_ui_assets
  COMMENT "Embedding the front end"
  VERBATIM)

set_source_files_properties(${K5_UI_CPP} PROPERTIES OBJECT_DEPENDS ${K5_UI_BIN})
add_library(k5_ui_assets STATIC ${K5_UI_CPP})
target_link_libraries(k5_ui_assets PUBLIC k5_shell)
