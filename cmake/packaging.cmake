# What `make package` installs and how CPack makes the Debian package of it. The binary carries the front
# end and the migrations, so these files are all it needs. Depends come from the linked libraries
# (dpkg-shlibdeps), never written by hand.
include(GNUInstallDirs)
set(K5_APP_ID dev.k5.workspace)
set(k5_data ${PROJECT_SOURCE_DIR}/data)
set(k5_pkg_out ${CMAKE_BINARY_DIR}/package-files)
find_program(K5_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(K5_GZIP gzip REQUIRED)

# The icon: the logo as SVG, and drawn from it at the sizes the hicolor theme looks for.
set(K5_ICON_SVG ${PROJECT_SOURCE_DIR}/ui/public/logo.svg)
set(K5_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(k5_icon_pngs "")
foreach(size IN LISTS K5_ICON_SIZES)
  set(png ${k5_pkg_out}/icons/${size}x${size}/${K5_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${k5_pkg_out}/icons/${size}x${size}
                     COMMAND ${K5_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${K5_ICON_SVG}
                     DEPENDS ${K5_ICON_SVG} VERBATIM)
  list(APPEND k5_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${K5_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${K5_APP_ID}.svg)

# The metainfo and the man page carry the version; the man page and the changelog go in compressed, as
# Debian's policy has them (gzip -n: no name or time inside, so the same input makes the same file).
configure_file(${k5_data}/${K5_APP_ID}.metainfo.xml.in ${k5_pkg_out}/${K5_APP_ID}.metainfo.xml @ONLY)
configure_file(${k5_data}/k5-workspace.1 ${k5_pkg_out}/k5-workspace.1 @ONLY)
configure_file(${k5_data}/changelog.in ${k5_pkg_out}/changelog @ONLY)
foreach(doc k5-workspace.1 changelog)
  add_custom_command(OUTPUT ${k5_pkg_out}/${doc}.gz
                     COMMAND ${K5_GZIP} -9nfk ${k5_pkg_out}/${doc}
                     DEPENDS ${k5_pkg_out}/${doc} VERBATIM)
endforeach()
add_custom_target(k5_package_files ALL DEPENDS ${k5_icon_pngs} ${k5_pkg_out}/k5-workspace.1.gz ${k5_pkg_out}/changelog.gz)

install(FILES ${k5_data}/${K5_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${k5_pkg_out}/${K5_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${k5_pkg_out}/k5-workspace.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${k5_data}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/k5-workspace)
install(FILES ${k5_pkg_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/k5-workspace)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME k5-workspace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The K5-WorkSpace developers <packages@k5.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workspace for remote machines: SSH, SFTP, forwards, vault")
# CPack puts the summary first and indents these lines itself.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "K5-WorkSpace keeps an encrypted inventory of servers per profile and opens"
       "them in one window: SSH terminals, SFTP and FTP file transfers, port"
       "forwards and remote insights, beside local shells, an encrypted knowledge"
       "vault and encrypted archives. ssh:// links open a terminal.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://workspace.k5.dev/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs the app starts but does not link: the desktop opener, X11 forwarding's cookies, ZMODEM's rz and sz.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xauth, lrzsz")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
