# Install rules and the Debian package. An installed Tonvask is the program
# in a folder of its own with its OpenAL Soft settings (lib/tonvask/, the
# name in bin/ a link to it), its launcher and companion command, a
# pristine demo folder to copy from, the user's manual, man pages, a desktop
# entry with its AppStream description, and an icon. The installed folders are read-only for the user, so the
# desktop entry starts the launcher, which gives each user a working folder
# of their own (see packaging/tonvask-launch).

install(TARGETS tonvask RUNTIME DESTINATION lib/tonvask)
install(FILES packaging/alsoft.conf DESTINATION lib/tonvask)
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK ../lib/tonvask/tonvask \"\${bin}/tonvask\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/tonvask -> ../lib/tonvask/tonvask\")")
install(TARGETS tonvask-addlib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS packaging/tonvask-launch DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/demo-dist/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tonvask/demo)
# The user's manual with its picture; the developers' README stays in the sources.
install(FILES docs/manual.md docs/screenshot.png packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The desktop entry and the software centres' description share one id;
# the window's class matches the entry's StartupWMClass.
install(FILES packaging/org.tonvask.tonvask.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The description names its developer as AppStream 1.0 wants it
# (<developer id><name>); the AppStream of an older release (0.16, Debian
# 12) knows only <developer_name>, and the file installed is the one the
# system's own AppStream reads without a word. Without appstreamcli to ask,
# the current form.
set(metainfo ${PROJECT_BINARY_DIR}/packaging/org.tonvask.tonvask.metainfo.xml)
file(READ packaging/org.tonvask.tonvask.metainfo.xml metainfo_text)
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} --version OUTPUT_VARIABLE appstream_said ERROR_QUIET)
    string(REGEX MATCH "[0-9]+\\.[0-9.]+" appstream_version "${appstream_said}")
    if(appstream_version AND appstream_version VERSION_LESS 1.0)
        string(REGEX REPLACE "<developer id=\"[^\"]*\">[ \n]*<name>([^<]*)</name>[ \n]*</developer>"
                             "<developer_name>\\1</developer_name>" metainfo_text "${metainfo_text}")
    endif()
endif()
file(GENERATE OUTPUT ${metainfo} CONTENT "${metainfo_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/org.tonvask.tonvask.metainfo.xml)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/tonvask.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The same icon as a PNG, drawn from the SVG at build time: the theme's
# fixed size, and the picture the program hands its window (_NET_WM_ICON).
set(icon_png ${PROJECT_BINARY_DIR}/packaging/tonvask.png)
add_custom_command(OUTPUT ${icon_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND rsvg-convert -w 64 -h 64 -o ${icon_png} ${PROJECT_SOURCE_DIR}/packaging/tonvask.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tonvask.svg VERBATIM)
add_custom_target(window-icon ALL DEPENDS ${icon_png})
install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

# Man pages, given the project's version, and the Debian changelog,
# compressed as Debian wants them: gzip -9 without a name or time stamp, so
# a rebuild is byte for byte the same. The changelog and the AppStream
# releases are histories, written by hand; a test holds their newest entry
# to the project's version.
set(compressed)
foreach(page tonvask tonvask-launch tonvask-addlib)
    set(page_in ${PROJECT_BINARY_DIR}/packaging/${page}.1)
    configure_file(packaging/man/${page}.1.in ${page_in} @ONLY)
    set(out ${page_in}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND sh -c "gzip -9n -c '${page_in}' > '${out}'"
        DEPENDS ${page_in} VERBATIM)
    list(APPEND compressed ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/packaging/debian/changelog' > '${changelog}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
add_custom_target(packaging-docs ALL DEPENDS ${compressed} ${changelog})
# The Debian changelog and lintian's override belong to the package alone:
# a component that `cmake --install` leaves out and the package takes in.
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME tonvask COMPONENT debian EXCLUDE_FROM_ALL)

# The package is Debian's: under /usr whatever prefix this build installs
# to, stripped, with the Depends that dpkg-shlibdeps finds (GLUT, GL, GLU,
# X11, OpenAL, ALUT, libsndfile and the C++ runtime). The launcher needs
# only the POSIX shell and coreutils, which every system has.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvask)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tonvask developers")
set(CPACK_PACKAGE_CONTACT "The Tonvask developers <tonvask-devel@lists.tonvask.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "note player for the home-row keys")
set(CPACK_PACKAGE_DESCRIPTION
    "Tonvask plays notes on the nine home-row keys of the keyboard, as recorded\n"
    "samples through OpenAL or as fixed tones, and manages libraries of samples\n"
    "in a small window. Samples may be WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3.\n"
    "Three demo libraries are included.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package a Debian release, built on that release: its Depends are that
# release's library packages (Debian 13 renamed several for 64-bit time), so
# the release it was built on is part of its version and its file's name,
# as Debian's own updates name theirs: tonvask_1.0.1-1+deb12_amd64.deb.
# Testing and unstable have no number yet: theirs is the number the release
# will have, with the suite after a tilde, so that it sorts after every
# package of the releases before and before the release's own, and the two
# apart: 1.0.1-1+deb14~forky on testing, 1.0.1-1+deb14~sid on unstable.
set(debian_codenames bookworm trixie forky duke)
set(debian_first_number 12)
cmake_host_system_information(RESULT distribution QUERY DISTRIB_ID)
cmake_host_system_information(RESULT distribution_version QUERY DISTRIB_VERSION_ID)
cmake_host_system_information(RESULT distribution_codename QUERY DISTRIB_VERSION_CODENAME)
list(FIND debian_codenames "${distribution_codename}" codename_index)
if(distribution STREQUAL "debian" AND distribution_version MATCHES "^[0-9]+$")
    set(CPACK_DEBIAN_PACKAGE_RELEASE "1+deb${distribution_version}")
elseif(distribution STREQUAL "debian" AND codename_index GREATER -1)
    math(EXPR coming_number "${debian_first_number} + ${codename_index}")
    # Both name the coming release's codename; unstable is told by the suite
    # apt follows.
    set(suite "${distribution_codename}")
    file(GLOB apt_sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    foreach(source ${apt_sources})
        file(STRINGS "${source}" follows_unstable REGEX "^(deb |Suites:).*[ \t](sid|unstable)([ \t]|$)")
        if(follows_unstable)
            set(suite sid)
        endif()
    endforeach()
    set(CPACK_DEBIAN_PACKAGE_RELEASE "1+deb${coming_number}~${suite}")
else()
    set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_STRIP_FILES ON)
# One package of both components: what every install has and the Debian files.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
