# Places the settings file "KDX740 Comm.ini" with the values the program takes when the file is
# missing, at OUT, unless a file (or a link) is already there: an existing file is never
# touched. Run by the build (cmake -DOUT=<path> -P PlaceDefaultSettings.cmake) for the program
# folder. The program itself never creates a missing settings file; this file gives it one to
# keep its user's choices in. Lines end in CR LF, as the program's settings writer keeps them.
if(NOT DEFINED OUT)
  message(FATAL_ERROR "PlaceDefaultSettings.cmake: OUT (the settings file's path) is not set")
endif()
if(EXISTS "${OUT}" OR IS_SYMLINK "${OUT}")
  return()
endif()

set(_lines
  "[Database]"
  "File=KDX740.mdb"
  "Debug=0"
  "[CommSettings]"
  "Type=0"
  "RS232Port=1"
  "RS232Baud=0"
  "USBDevice=0"
  "EPort=2101"
  "EAddress=192.168.1.200"
  "CheckSum=1"
  "Start=1"
  "UpDnAll=0"
  "UpDnProcesses=0"
  "UpDnSystem=0"
  "UpDnMaterials=0"
  "[DataLog]"
  "File=KDX740.txt"
  "Type=0"
  "Start=0"
  "End=300"
  "Interval=1"
  "[Graph]"
  "Display=0")
string(JOIN "\r\n" _text ${_lines})

# Written whole under a scratch name, then moved into place only when no file has appeared
# there meanwhile.
get_filename_component(_folder "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_folder}")
string(RANDOM LENGTH 8 _tag)
set(_scratch "${OUT}.${_tag}.new")
file(WRITE "${_scratch}" "${_text}\r\n")
file(RENAME "${_scratch}" "${OUT}" RESULT _moved NO_REPLACE)
# Some CMake versions make the move a second link and leave the scratch name: it goes either way.
file(REMOVE "${_scratch}")
