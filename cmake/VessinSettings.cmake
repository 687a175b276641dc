# Build settings: the maker, its web address, the VST3 class ids and the CLAP plug-in id.
# They are compiled into every module through the vessin_settings interface target.
set(VESSIN_PRODUCT_NAME "Vessin Kova" CACHE STRING "Product name")
set(VESSIN_MAKER_NAME "Vessin Audio" CACHE STRING "Maker's name")
set(VESSIN_MAKER_URL "https://vessin.audio" CACHE STRING "Maker's web address")
set(VESSIN_MAKER_EMAIL "support@vessin.audio" CACHE STRING "Maker's contact address")
set(VESSIN_NOTICE_YEAR "2026" CACHE STRING "Year of the copyright notice in the about box")
set(VESSIN_CLAP_ID "audio.vessin.vessin-kova" CACHE STRING "CLAP plug-in id (reverse domain + product)")
# Two 128-bit class ids as four 32-bit words each, most significant byte first.
set(VESSIN_PROCESSOR_UID "0x5A1C7E02, 0x4B6D4F13, 0x9E2A61C4, 0x0D8B3F57" CACHE STRING "VST3 processor class id")
set(VESSIN_CONTROLLER_UID "0x7C3E9A14, 0x21F54B8A, 0xB6D0447E, 0x95C2E803" CACHE STRING "VST3 controller class id")

add_library(vessin_settings INTERFACE)
target_compile_definitions(vessin_settings INTERFACE
  VESSIN_VERSION_STRING="${PROJECT_VERSION}"
  VESSIN_PRODUCT_NAME="${VESSIN_PRODUCT_NAME}"
  VESSIN_MAKER_NAME="${VESSIN_MAKER_NAME}"
  VESSIN_MAKER_URL="${VESSIN_MAKER_URL}"
  VESSIN_MAKER_EMAIL="${VESSIN_MAKER_EMAIL}"
  VESSIN_NOTICE_YEAR="${VESSIN_NOTICE_YEAR}"
  VESSIN_CLAP_ID="${VESSIN_CLAP_ID}"
  "VESSIN_PROCESSOR_UID=${VESSIN_PROCESSOR_UID}"
  "VESSIN_CONTROLLER_UID=${VESSIN_CONTROLLER_UID}")
