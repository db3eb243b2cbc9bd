; The LCD oscilloscope for the ATmega328P: the device file Atmel Studio gives it
.include "m328Pdef.inc"
.include "main.asm"
