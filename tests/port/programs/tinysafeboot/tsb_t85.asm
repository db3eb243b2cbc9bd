; TinySafeBoot (as its installer) for the ATtiny85: the device file the source asks to be given
.include "tn85def.inc"
.include "tsb_tinymega.asm"
