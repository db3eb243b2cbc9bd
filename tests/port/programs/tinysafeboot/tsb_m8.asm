; TinySafeBoot for the ATmega8: the device file the source asks to be given
.include "m8def.inc"
.include "tsb_tinymega.asm"
