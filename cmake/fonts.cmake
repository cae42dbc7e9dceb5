# The folder scripts/install-deps fills with the fonts the build uses (the
# built-in Fira files under fira/, the WOFF2 fallback fonts under fallback/).
# Computed exactly as install-deps computes it.
if(NOT DEFINED TSR_FONT_CACHE)
  if(NOT "$ENV{TESSARINE_FONT_CACHE}" STREQUAL "")
    set(tsr_default_font_cache "$ENV{TESSARINE_FONT_CACHE}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(tsr_default_font_cache "$ENV{XDG_CACHE_HOME}/tessarine/fonts")
  else()
    set(tsr_default_font_cache "$ENV{HOME}/.cache/tessarine/fonts")
  endif()
  set(TSR_FONT_CACHE "${tsr_default_font_cache}" CACHE PATH "Fonts fetched by scripts/install-deps")
endif()
