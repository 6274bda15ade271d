# libssh, built here from its release with Debian bookworm's fixes and one change of ours, all listed in
# third_party/libssh/patches/series. Ours takes the connection messages (channel data, window adjustments)
# a server sends during a key re-exchange it started, as OpenSSH's client does: libssh refused them and
# the whole session ended (asyncssh before 2.14 sends them). A shared library of the app's own (its
# RUNPATH finds it), so it stays replaceable as its license asks and no other program is affected.
include(ExternalProject)
include(GNUInstallDirs)

set(K5_LIBSSH_DIR ${CMAKE_SOURCE_DIR}/third_party/libssh)
set(K5_LIBSSH_PREFIX ${CMAKE_BINARY_DIR}/third_party/libssh)
file(STRINGS ${K5_LIBSSH_DIR}/patches/series K5_LIBSSH_PATCHES)
list(TRANSFORM K5_LIBSSH_PATCHES PREPEND ${K5_LIBSSH_DIR}/patches/)
set(K5_LIBSSH_PATCH_COMMANDS)
foreach(p IN LISTS K5_LIBSSH_PATCHES)
  list(APPEND K5_LIBSSH_PATCH_COMMANDS COMMAND patch -p1 --forward --quiet --no-backup-if-mismatch -i ${p})
endforeach()
list(POP_FRONT K5_LIBSSH_PATCH_COMMANDS)  # the first COMMAND keyword is PATCH_COMMAND's own

set(K5_LIBSSH_LAUNCHER)
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(K5_LIBSSH_LAUNCHER -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

ExternalProject_Add(libssh_build
  URL ${K5_LIBSSH_DIR}/libssh-0.10.6.tar.xz
  URL_HASH SHA256=1861d498f5b6f1741b6abc73e608478491edcf9c9d4b6630eef6e74596de9dc1
  PREFIX ${K5_LIBSSH_PREFIX}
  INSTALL_DIR ${K5_LIBSSH_PREFIX}/install
  PATCH_COMMAND ${K5_LIBSSH_PATCH_COMMANDS}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    "-DCMAKE_C_FLAGS=-D_FORTIFY_SOURCE=2 -fstack-protector-strong"
    "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,-z,relro,-z,now"
    ${K5_LIBSSH_LAUNCHER}
    -DBUILD_SHARED_LIBS=ON
    -DWITH_EXAMPLES=OFF
    -DWITH_GSSAPI=OFF
    -DWITH_PCAP=OFF
    -DWITH_NACL=OFF
    -DUNIT_TESTING=OFF
    -DCLIENT_TESTING=OFF
    -DSERVER_TESTING=OFF
  BUILD_BYPRODUCTS <INSTALL_DIR>/lib/libssh.so.4
  DOWNLOAD_EXTRACT_TIMESTAMP ON
)

set(K5_LIBSSH_LIBDIR ${K5_LIBSSH_PREFIX}/install/lib)
# CPack strips only what install(TARGETS) installs: the package's copy is stripped here.
ExternalProject_Add_Step(libssh_build strip
  COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${K5_LIBSSH_LIBDIR}/libssh.so.4.stripped ${K5_LIBSSH_LIBDIR}/libssh.so.4.9.6
  DEPENDEES install
  BYPRODUCTS ${K5_LIBSSH_LIBDIR}/libssh.so.4.stripped)
file(MAKE_DIRECTORY ${K5_LIBSSH_PREFIX}/install/include)
add_library(bundled_libssh SHARED IMPORTED GLOBAL)
set_target_properties(bundled_libssh PROPERTIES IMPORTED_LOCATION ${K5_LIBSSH_LIBDIR}/libssh.so.4
                                                IMPORTED_SONAME libssh.so.4)
target_include_directories(bundled_libssh INTERFACE ${K5_LIBSSH_PREFIX}/install/include)
add_dependencies(bundled_libssh libssh_build)

# Installed beside the app, in a folder of its own that only the app's RUNPATH names.
set(K5_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/k5-workspace)
install(FILES ${K5_LIBSSH_LIBDIR}/libssh.so.4.stripped DESTINATION ${K5_PRIVATE_LIBDIR} RENAME libssh.so.4)
