set(MODULE_DEPS error json ops settings project comments parser index notifications plugins platform)
