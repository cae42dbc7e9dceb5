# Packages used across the tree are found once here, as global targets, so any
# library can link them. A library with a package of its own finds it in its
# own CMakeLists.txt with GLOBAL.
find_package(Threads REQUIRED GLOBAL)
find_package(GTest REQUIRED GLOBAL)
find_package(ICU REQUIRED GLOBAL COMPONENTS uc i18n data)
find_package(nlohmann_json REQUIRED GLOBAL)
include(GoogleTest)
