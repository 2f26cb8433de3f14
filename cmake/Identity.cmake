# The product's identity lives in config/identity.json only; C++ gets it through a
# generated header and the pages read the same file.
set(QUILLORY_IDENTITY_FILE "${CMAKE_CURRENT_LIST_DIR}/../config/identity.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUILLORY_IDENTITY_FILE}")
file(READ "${QUILLORY_IDENTITY_FILE}" _quillory_identity)
string(JSON QUILLORY_PRODUCT_NAME GET "${_quillory_identity}" productName)
string(JSON QUILLORY_VERSION GET "${_quillory_identity}" version)
string(JSON QUILLORY_IDENTIFIER GET "${_quillory_identity}" identifier)
