# The locale comparison of texts (CompareText.cpp) orders through ICU's collator.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(kurofel_platform PUBLIC ICU::uc ICU::i18n)
