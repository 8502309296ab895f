# The VST 3 module's identity, as its factory gives it to hosts and as the module information
# file lists it for hosts that scan bundles without loading them. One set of values makes both:
# vst3_identity.h.in for the code, moduleinfo.json.in for the file, so that they cannot differ.
set(STAVEMARK_PLUGIN_NAME "BrimelStavemark")
set(STAVEMARK_MFR_NAME "Brimel")
set(STAVEMARK_VST3_VERSION "${PROJECT_VERSION}")
set(STAVEMARK_VST3_URL "https://www.brimel.com")
set(STAVEMARK_VST3_EMAIL "support@brimel.com")
# The class id's four words; the last two are the maker's and the product's codes.
set(STAVEMARK_VST3_CLASS_ID F2AEE70D 00DE4E4E 42726D6C 7751776B)
set(STAVEMARK_VST3_CATEGORY "Audio Module Class")
set(STAVEMARK_VST3_SUB_CATEGORIES "Fx|Equalizer")
set(STAVEMARK_VST3_SDK_VERSION "VST 3.7.12")
set(STAVEMARK_VST3_FACTORY_FLAGS 16)  # the factory's texts are Unicode
set(STAVEMARK_VST3_CLASS_FLAGS 2)     # simple mode: component and controller in one object
set(STAVEMARK_VST3_CARDINALITY 2147483647)  # many instances

# The forms the two templates take the values in.
list(GET STAVEMARK_VST3_CLASS_ID 0 STAVEMARK_VST3_CLASS_ID_1)
list(GET STAVEMARK_VST3_CLASS_ID 1 STAVEMARK_VST3_CLASS_ID_2)
list(GET STAVEMARK_VST3_CLASS_ID 2 STAVEMARK_MFR_CODE)
list(GET STAVEMARK_VST3_CLASS_ID 3 STAVEMARK_PLUGIN_CODE)
string(JOIN "" STAVEMARK_VST3_CLASS_ID_TEXT ${STAVEMARK_VST3_CLASS_ID})
string(REPLACE "." ";" stavemark_version_parts "${STAVEMARK_VST3_VERSION}")
list(GET stavemark_version_parts 0 stavemark_major)
list(GET stavemark_version_parts 1 stavemark_minor)
list(GET stavemark_version_parts 2 stavemark_patch)
math(EXPR STAVEMARK_VENDOR_VERSION "(${stavemark_major} << 16) | (${stavemark_minor} << 8) | ${stavemark_patch}"
     OUTPUT_FORMAT HEXADECIMAL)
string(REPLACE "|" "\", \"" STAVEMARK_VST3_SUB_CATEGORY_LIST "\"${STAVEMARK_VST3_SUB_CATEGORIES}\"")
foreach(stavemark_flag IN ITEMS "CLASSES_DISCARDABLE;0" "COMPONENT_NON_DISCARDABLE;3" "UNICODE;4")
  list(GET stavemark_flag 0 stavemark_name)
  list(GET stavemark_flag 1 stavemark_bit)
  math(EXPR stavemark_set "(${STAVEMARK_VST3_FACTORY_FLAGS} >> ${stavemark_bit}) & 1")
  if(stavemark_set)
    set(STAVEMARK_VST3_FLAG_${stavemark_name} true)
  else()
    set(STAVEMARK_VST3_FLAG_${stavemark_name} false)
  endif()
endforeach()
