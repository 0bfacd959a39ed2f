# The password scramble's three constants. Every program of the suite and the service's
# accounts must agree on them, so they are set once, here.
set(ORVIK_SCRAMBLE_START_KEY 158 CACHE STRING "Password scramble start key (0..255)")
set(ORVIK_SCRAMBLE_MULTIPLIER 52845 CACHE STRING "Password scramble multiplier (16 bits)")
set(ORVIK_SCRAMBLE_ADDEND 22719 CACHE STRING "Password scramble addend (16 bits)")
