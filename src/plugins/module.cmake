set(MODULE_DEPS error fs json platform unicode)
