# The stand-in asset pack: cv_standin_pack(TARGET WRITER DIR FONTS) writes it into the folder DIR
# with WRITER (the make_standin_assets target, or the path of its program) from the fonts of the
# folder FONTS, and leaves the stamp DIR.stamp beside it, which lists every file written with its
# size and hash (runtime/pack_stamp.h). The pack is written whole when the stamp is missing or the
# writer or a font changed; TARGET, built at every build, checks the pack against the stamp and
# writes again each file that is missing or not what was written (a few milliseconds when all is
# there). The stamp names the sources and the build, for the program's line on a refused start.
function(cv_standin_pack target writer dir fonts)
  set(args ${dir} ${fonts} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  add_custom_command(OUTPUT ${dir}.stamp
    COMMAND ${writer} ${args}
    DEPENDS ${writer} ${fonts}/standin_sans.ttf ${fonts}/standin_sans.ttc
    COMMENT "Writing the stand-in asset pack"
    VERBATIM)
  add_custom_target(${target} ALL
    COMMAND ${writer} --check ${args}
    DEPENDS ${dir}.stamp
    COMMENT "Checking the stand-in asset pack"
    VERBATIM)
endfunction()
