set(MODULE_DEPS error fs json ops settings project comments parser index notifications plugins platform)
