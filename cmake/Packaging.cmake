# Installing Trelmo like a desktop program, and its Debian package (`make package`).
#
# Included at the end of the top-level CMakeLists.txt, once every program target is defined.
# Every build installs the programs it has built. The packaged application (TRELMO_PACKAGED,
# the build of `make install` and `make package`) also makes and installs what a desktop
# needs: menu entries, icons, the AppStream entry, manual pages, bash completion, the
# copyright file; and it configures CPack's DEB generator. Each program's items are installed
# only when its target exists in this build; the package itself refuses to be built without
# the programs it must carry (TRELMO_PACKAGE_PROGRAMS below).

include(GNUInstallDirs)

# Every program of the package, in one place.
set(TRELMO_PACKAGE_PROGRAMS trelmo trelmo-batch trelmo-preview trelmo-views trelmo-workshop
    trelmo-align)
# Programs whose branches are still being written: the package is built without them, with a
# warning. A program leaves this list when it lands; from then on a package without it fails.
set(TRELMO_PACKAGE_PENDING)
# Window programs started from the application menu, and their menu entries.
set(TRELMO_MENU_PROGRAMS trelmo trelmo-workshop)
set(TRELMO_DESKTOP_trelmo com.kestivo.Trelmo.desktop)
set(TRELMO_DESKTOP_trelmo-workshop com.kestivo.Trelmo.Workshop.desktop)
# Programs whose manual page and bash completion are made from their --help text; trelmo,
# which has no command line, has a hand-written page (packaging/man/trelmo.1.in).
set(TRELMO_HELP_PAGE_PROGRAMS trelmo-batch trelmo-preview trelmo-views trelmo-workshop
    trelmo-align)
set(TRELMO_COMPLETED_PROGRAMS trelmo-batch trelmo-preview trelmo-views trelmo-align)
# One line on each program, for the AppStream entry and the package's description.
set(TRELMO_ABOUT_trelmo "trelmo, the window program: job form, job files and the print")
set(TRELMO_ABOUT_trelmo-batch
    "trelmo-batch, the same job from the command line, and the pitch-test chart")
set(TRELMO_ABOUT_trelmo-preview "trelmo-preview, what the eye sees through the sheet on a print")
set(TRELMO_ABOUT_trelmo-views "trelmo-views, the views of a sequence made from one picture or a pair")
set(TRELMO_ABOUT_trelmo-align "trelmo-align, a shot sequence or stereo pair aligned for printing")
set(TRELMO_ABOUT_trelmo-workshop
    "Trelmo Workshop: pitch test, views from one picture and print preview")

set(TRELMO_ICON_NAME com.kestivo.Trelmo)
set(TRELMO_DEB_REVISION 1 CACHE STRING "The Debian revision of the package's version")
set(TRELMO_PACKAGE_MAINTAINER
    "Trelmo maintainers <maintainers@users.noreply.c-seed-1de36aa8.example>"
    CACHE STRING "The package's maintainer, name and e-mail address")

set(TRELMO_BUILT_PROGRAMS)
foreach(program IN LISTS TRELMO_PACKAGE_PROGRAMS)
    if(TARGET ${program})
        list(APPEND TRELMO_BUILT_PROGRAMS ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        # A stripped install (the package's) also drops the compilers' notes, as Debian's
        # own packages do.
        install(CODE "if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
    endif()
endforeach()

if(NOT TRELMO_PACKAGED)
    return()
endif()

find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
find_program(TRELMO_GZIP gzip REQUIRED)
set(packaging_dir ${CMAKE_SOURCE_DIR}/packaging)
set(out_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${out_dir}/man ${out_dir}/completions)

# The release date written into the manual pages, the AppStream entry and the changelog:
# SOURCE_DATE_EPOCH when set, else the time of the sources' last commit, so that a build of
# the same sources writes the same files.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(release_epoch $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(NOT git_status EQUAL 0 OR NOT release_epoch MATCHES "^[0-9]+$")
        string(TIMESTAMP release_epoch "%s" UTC)
    endif()
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})
string(TIMESTAMP TRELMO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TRELMO_RELEASE_MONTH "%B %Y" UTC)
string(TIMESTAMP TRELMO_COPYRIGHT_YEAR "%Y" UTC)
string(TIMESTAMP TRELMO_RELEASE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
set(TRELMO_DEB_VERSION ${PROJECT_VERSION}-${TRELMO_DEB_REVISION})

set(generated_files)
set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/trelmo)

# Manual pages, compressed as Debian installs them.
function(trelmo_gzipped source target)
    add_custom_command(OUTPUT ${target}
        COMMAND ${TRELMO_GZIP} -9 -n -c ${source} > ${target}
        DEPENDS ${source} VERBATIM)
endfunction()

if(TARGET trelmo)
    configure_file(${packaging_dir}/man/trelmo.1.in ${out_dir}/man/trelmo.1 @ONLY)
    trelmo_gzipped(${out_dir}/man/trelmo.1 ${out_dir}/man/trelmo.1.gz)
    list(APPEND generated_files ${out_dir}/man/trelmo.1.gz)
    install(FILES ${out_dir}/man/trelmo.1.gz DESTINATION ${man_dir})
endif()
foreach(program IN LISTS TRELMO_HELP_PAGE_PROGRAMS)
    if(NOT TARGET ${program})
        continue()
    endif()
    set(page ${out_dir}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
        COMMAND Python3::Interpreter ${packaging_dir}/help_page.py man $<TARGET_FILE:${program}>
                ${PROJECT_VERSION} ${TRELMO_RELEASE_DATE}
                ${packaging_dir}/man/${program}.sections ${page}
        DEPENDS ${program} ${packaging_dir}/help_page.py ${packaging_dir}/man/${program}.sections
        COMMENT "Manual page of ${program} from its --help" VERBATIM)
    trelmo_gzipped(${page} ${page}.gz)
    list(APPEND generated_files ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${man_dir})
endforeach()

# Bash completion, one file per command in bash-completion's folder of completions.
foreach(program IN LISTS TRELMO_COMPLETED_PROGRAMS)
    if(NOT TARGET ${program})
        continue()
    endif()
    set(completion ${out_dir}/completions/${program})
    add_custom_command(OUTPUT ${completion}
        COMMAND Python3::Interpreter ${packaging_dir}/help_page.py completion
                $<TARGET_FILE:${program}> ${completion}
        DEPENDS ${program} ${packaging_dir}/help_page.py
        COMMENT "Bash completion of ${program} from its --help" VERBATIM)
    list(APPEND generated_files ${completion})
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# Menu entries and the icons they name, and the AppStream entry.
set(icon_sizes 16 32 48 64 128 256)
set(icons ${out_dir}/icons/hicolor/scalable/apps/${TRELMO_ICON_NAME}.svg)
foreach(size IN LISTS icon_sizes)
    list(APPEND icons ${out_dir}/icons/hicolor/${size}x${size}/apps/${TRELMO_ICON_NAME}.png)
endforeach()
add_custom_command(OUTPUT ${icons}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make_icons.py ${out_dir}/icons
            ${TRELMO_ICON_NAME}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_icons.py
    COMMENT "Icons" VERBATIM)
list(APPEND generated_files ${icons})
# The workshop window's own icon: the same sheet under a loupe.
set(workshop_icon_name ${TRELMO_ICON_NAME}.Workshop)
set(workshop_icons ${out_dir}/icons/hicolor/scalable/apps/${workshop_icon_name}.svg)
foreach(size IN LISTS icon_sizes)
    list(APPEND workshop_icons ${out_dir}/icons/hicolor/${size}x${size}/apps/${workshop_icon_name}.png)
endforeach()
add_custom_command(OUTPUT ${workshop_icons}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make_icons.py ${out_dir}/icons
            ${workshop_icon_name} workshop
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_icons.py
    COMMENT "The workshop's icons" VERBATIM)
list(APPEND generated_files ${workshop_icons})
install(DIRECTORY ${out_dir}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(TRELMO_METAINFO_PROGRAMS)
set(TRELMO_METAINFO_LAUNCHABLES)
set(TRELMO_METAINFO_BINARIES)
foreach(program IN LISTS TRELMO_BUILT_PROGRAMS)
    string(APPEND TRELMO_METAINFO_PROGRAMS "      <li>${TRELMO_ABOUT_${program}}</li>\n")
    string(APPEND TRELMO_METAINFO_BINARIES "    <binary>${program}</binary>\n")
    if(program IN_LIST TRELMO_MENU_PROGRAMS)
        set(desktop ${TRELMO_DESKTOP_${program}})
        string(APPEND TRELMO_METAINFO_LAUNCHABLES
               "  <launchable type=\"desktop-id\">${desktop}</launchable>\n")
        install(FILES ${packaging_dir}/${desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    endif()
endforeach()
foreach(part PROGRAMS LAUNCHABLES BINARIES)
    string(REGEX REPLACE "\n$" "" TRELMO_METAINFO_${part} "${TRELMO_METAINFO_${part}}")
endforeach()
configure_file(${packaging_dir}/${TRELMO_ICON_NAME}.metainfo.xml.in
               ${out_dir}/${TRELMO_ICON_NAME}.metainfo.xml @ONLY)
install(FILES ${out_dir}/${TRELMO_ICON_NAME}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The copyright file and the package's changelog.
configure_file(${packaging_dir}/copyright.in ${out_dir}/copyright @ONLY)
configure_file(${packaging_dir}/changelog.Debian.in ${out_dir}/changelog.Debian @ONLY)
trelmo_gzipped(${out_dir}/changelog.Debian ${out_dir}/changelog.Debian.gz)
list(APPEND generated_files ${out_dir}/changelog.Debian.gz)
install(FILES ${out_dir}/copyright ${out_dir}/changelog.Debian.gz DESTINATION ${doc_dir})
# The sample job and its twelve views, to try every program on: for instance
#   trelmo-batch /usr/share/doc/trelmo/examples/job.txt /usr/share/doc/trelmo/examples print.tif
file(GLOB example_views ${CMAKE_SOURCE_DIR}/examples/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/examples/job.txt ${example_views} DESTINATION ${doc_dir}/examples)

add_custom_target(desktop-files ALL DEPENDS ${generated_files})

# The Debian package: CPack's DEB generator over the install rules above.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trelmo)
set(CPACK_PACKAGE_VENDOR Kestivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${TRELMO_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TRELMO_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Dependencies: the libraries the programs link, found by dpkg-shlibdeps, and the font the
# pitch-test chart draws its labels in, which fontconfig finds at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# The bash completions need bash-completion's loader (and its _init_completion).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare print files for lenticular lens sheets")
set(package_programs)
foreach(program IN LISTS TRELMO_BUILT_PROGRAMS)
    string(APPEND package_programs "\n * ${TRELMO_ABOUT_${program}}")
endforeach()
# CPack puts the summary in front; blank lines become " .", and the last line break ends
# the text (so that the list's last line keeps its indentation).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Trelmo turns a numbered sequence of images of one scene (views from left to
right, or the frames of a short motion) into a print file for a lenticular
lens sheet. It fits the sequence into a frame given in millimetres,
interlaces it so that every lens cell gets one strip from each image, adds a
striped background and alignment targets, and calibrates the canvas so that
one cell spans exactly the measured pitch of the sheet at the printer's
density. The print is a TIFF, PNG, JPEG or PDF/X file carrying both
densities.

The package holds:${package_programs}
")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The check that the package carries every program it must, run on the staged files.
set(CPACK_PRE_BUILD_SCRIPTS ${packaging_dir}/check_package.cmake)
set(CPACK_TRELMO_PROGRAMS ${TRELMO_PACKAGE_PROGRAMS})
set(CPACK_TRELMO_PENDING ${TRELMO_PACKAGE_PENDING})
set(CPACK_TRELMO_MENU_PROGRAMS ${TRELMO_MENU_PROGRAMS})
set(CPACK_TRELMO_COMPLETED_PROGRAMS ${TRELMO_COMPLETED_PROGRAMS})
foreach(program IN LISTS TRELMO_MENU_PROGRAMS)
    set(CPACK_TRELMO_DESKTOP_${program} ${TRELMO_DESKTOP_${program}})
endforeach()
include(CPack)

foreach(program IN LISTS TRELMO_PACKAGE_PENDING)
    if(NOT TARGET ${program})
        message(WARNING "${program} is not built yet: the package is made without it")
    endif()
endforeach()
