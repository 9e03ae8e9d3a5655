# The shared library's test program carries a version note of its own, so that the
# tests read back a note the build really wrote. Its texts hold what the note's JSON
# has to escape or pass through: quotes, a backslash, a tab, a semicolon, Japanese.
if(TARGET common_tests AND COMMAND kurofel_version_info)
    kurofel_version_info(common_tests
        PRODUCT "共通テスト"
        VERSION 3.2.1
        COPYRIGHT "Dorncrest \"Kurofel\" team; C:\\path\tend"
        DESCRIPTION "テスト用の版情報"
        COMPANY "Dorncrest")
endif()
