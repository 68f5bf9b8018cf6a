# Builds the Windows Installer package (run by the `msi` target):
#   cmake -D BUILD_DIR=<build folder> -D WXS=<source> -D MSI=<output>
#         -D ARCH=x86|x64 -D VERSION=<a.b.c.d> -D WIXL=<wixl>
#         [-D SOURCE_DIR=<sources>] -P BuildMsi.cmake
# The files are those of the zip: the build folder's installation, stripped.
#
# Reproducible where wixl allows: the packed files' times and the package's
# creation time are SOURCE_DATE_EPOCH (else the last commit's time), and the
# package and product codes are derived from the contents and the version.
# wixl itself draws a random package code and stamps the current time into
# the summary information; both are replaced afterwards (msibuild) or
# faked at its run (faketime), when those tools are at hand.
cmake_minimum_required(VERSION 3.25)
foreach(variable BUILD_DIR WXS MSI ARCH VERSION WIXL)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "BuildMsi.cmake: ${variable} is not set")
  endif()
endforeach()

set(stage ${BUILD_DIR}/msi-stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
                        --prefix ${stage} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(files Quillverantix.exe QuillverantixSendTo.exe README.txt)

# Fixed identities, each drawn from the contents, the version and the
# machine type: a product code and a package code for each distinct
# package. A rebuild at the same version is then another product, which
# replaces the installed one as a major upgrade (the upgrade row below takes
# in its own version); with the same product code, Windows would refuse it
# (1638) and Wine would quietly repair the one it had.
set(namespace 6f1e2c1d-4d0b-4f43-9a57-2f3b8c61a0d4)
set(contents "${VERSION} ${ARCH}")
foreach(source ${WXS} ${stage}/Quillverantix.exe
        ${stage}/QuillverantixSendTo.exe ${stage}/README.txt)
  file(SHA256 ${source} hash)
  string(APPEND contents " ${hash}")
endforeach()
string(UUID product NAMESPACE ${namespace} NAME "product ${contents}"
       TYPE SHA1 UPPER)
string(UUID package NAMESPACE ${namespace} NAME "package ${contents}"
       TYPE SHA1 UPPER)

# The file version in a program's version resource (VS_FIXEDFILEINFO), as
# "a.b.c.d"; the installer's file rules compare it.
function(program_version program out)
  file(READ ${program} bytes HEX)
  # The structure's signature, 0xFEEF04BD, little-endian.
  string(FIND "${bytes}" "bd04effe" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "BuildMsi.cmake: no version resource in ${program}")
  endif()
  # Behind the signature and the structure's version: the most and the
  # least significant halves, each two little-endian 16-bit numbers.
  set(parts)
  foreach(offset 20 16 28 24)
    math(EXPR start "${at} + ${offset}")
    string(SUBSTRING "${bytes}" ${start} 4 word)
    string(SUBSTRING "${word}" 2 2 high)
    string(SUBSTRING "${word}" 0 2 low)
    math(EXPR number "0x${high}${low}")
    list(APPEND parts ${number})
  endforeach()
  list(JOIN parts . version)
  set(${out} ${version} PARENT_SCOPE)
endfunction()

set(wixl_command ${WIXL} --arch ${ARCH} -D Version=${VERSION}
                 -D ProductCode=${product})
# The time of every file and of the package: SOURCE_DATE_EPOCH, else the
# last commit's time, as in the zip.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "" AND DEFINED SOURCE_DIR)
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(NOT "${epoch}" STREQUAL "")
  foreach(file ${files})
    execute_process(COMMAND touch -d @${epoch} ${stage}/${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  find_program(FAKETIME faketime)
  if(FAKETIME)
    execute_process(COMMAND date -u -d @${epoch} "+%Y-%m-%d %H:%M:%S"
                    OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    # Frozen at that time (no "@"), in UTC.
    set(wixl_command ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f "${when}"
                     ${wixl_command})
  else()
    message(WARNING "faketime not found: the .msi carries the time of its build")
  endif()
endif()

get_filename_component(folder ${MSI} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${MSI})
# wixl finds the files named in the source in its working folder.
execute_process(COMMAND ${wixl_command} -o ${MSI} ${WXS}
                WORKING_DIRECTORY ${stage}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed:\n${errors}")
endif()

find_program(MSIBUILD msibuild)
find_program(MSIINFO msiinfo)
if(NOT MSIBUILD OR NOT MSIINFO)
  message(FATAL_ERROR "msibuild and msiinfo (msitools) are needed")
endif()

# Windows Installer compares only the first three fields of a version when
# it looks for the installed one to replace: 1.0.0.1 is no older than
# 1.0.0.2 to it. The upgrade row that wixl writes excludes its maximum, the
# package's own version, so a package differing in the fourth field alone
# would install beside the other. Including the maximum makes it replace
# any installed version up to its own first three fields.
set(tables ${BUILD_DIR}/msi-tables)
file(REMOVE_RECURSE ${tables})
file(MAKE_DIRECTORY ${tables})
execute_process(COMMAND ${MSIINFO} export ${MSI} Upgrade
                OUTPUT_FILE ${tables}/Upgrade.idt COMMAND_ERROR_IS_FATAL ANY)
file(READ ${tables}/Upgrade.idt upgrade)
# Attributes 1 (migrate features) + 0x200 (maximum included).
string(REGEX REPLACE "\t1\t\tWIX_UPGRADE_DETECTED" "\t513\t\tWIX_UPGRADE_DETECTED"
       changed "${upgrade}")
if(changed STREQUAL upgrade)
  message(FATAL_ERROR "BuildMsi.cmake: wixl's upgrade row is not as expected:\n${upgrade}")
endif()
file(WRITE ${tables}/Upgrade.idt "${changed}")
execute_process(COMMAND ${MSIBUILD} ${MSI} -i Upgrade.idt
                WORKING_DIRECTORY ${tables} COMMAND_ERROR_IS_FATAL ANY)

# wixl leaves the File rows' versions empty: the programs get theirs. (A
# row without one is taken as an unversioned file.)
execute_process(COMMAND ${MSIINFO} export ${MSI} File
                OUTPUT_FILE ${tables}/File.idt COMMAND_ERROR_IS_FATAL ANY)
file(READ ${tables}/File.idt rows)
foreach(program Quillverantix.exe QuillverantixSendTo.exe)
  program_version(${stage}/${program} version)
  string(REGEX REPLACE "\n${program}\t([^\t]*)\t([^\t]*)\t([^\t]*)\t\t"
         "\n${program}\t\\1\t\\2\t\\3\t${version}\t" updated "${rows}")
  if(updated STREQUAL rows)
    message(FATAL_ERROR "BuildMsi.cmake: no File row for ${program}:\n${rows}")
  endif()
  set(rows "${updated}")
endforeach()
file(WRITE ${tables}/File.idt "${rows}")
# A versioned file is compared by its version, never by a hash: the
# programs' hash rows go (the import replaces the whole table).
execute_process(COMMAND ${MSIINFO} export ${MSI} MsiFileHash
                OUTPUT_FILE ${tables}/MsiFileHash.idt COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${tables}/MsiFileHash.idt hashes)
list(FILTER hashes EXCLUDE REGEX "^QuillverantixSendTo\\.exe\t|^Quillverantix\\.exe\t")
list(JOIN hashes "\n" hashes)
file(WRITE ${tables}/MsiFileHash.idt "${hashes}\n")
execute_process(COMMAND ${MSIBUILD} ${MSI} -i File.idt MsiFileHash.idt
                WORKING_DIRECTORY ${tables} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${tables})

# The component that keeps the user's SendTo folder from Wine's uninstall is
# never installed (Quillverantix.wxs says why): a false condition, which
# wixl has no element for.
execute_process(COMMAND ${MSIBUILD} ${MSI} -q
                        "UPDATE `Component` SET `Condition` = '0' WHERE `Component` = 'SendToFolderKept'"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${MSIINFO} export ${MSI} Component
                OUTPUT_VARIABLE components COMMAND_ERROR_IS_FATAL ANY)
if(NOT components MATCHES "\nSendToFolderKept\t[^\t]*\tSendToFolder\t0\t0\t")
  message(FATAL_ERROR "BuildMsi.cmake: SendToFolderKept has no false condition:\n${components}")
endif()

# The package code in place of wixl's random one, keeping the rest of the
# summary: msibuild -s <subject> <author> <template> <package code>.
execute_process(COMMAND ${MSIINFO} suminfo ${MSI} OUTPUT_VARIABLE summary
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Template: ([^\n]*)" _ "${summary}")
execute_process(COMMAND ${MSIBUILD} ${MSI} -s Quillverantix
                        "The Quillverantix team" "${CMAKE_MATCH_1}" "{${package}}"
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
