; Every kind of item, in every position, some of them odd.
        SETCPU "m2560"
        ORG 0
        DB 31, $1F, $1f, 0x1F, 0x1f, 1Fh, 1fh, 01FH, %11111, 11111b, 37q, 37o, 0rXXXI, 0rxxi
        DB %1010 0101, 'A', '''', "say ""hi"""
        DW 0x1234, $ABCD, $abcd, $ - 2
        DF 1.5, 0.25, 3.
        DB 017                  ; an octal number, with its warning
        DB 0x10,0x20,0x30,0x40,0x50,0x60,0x70,0x80,0x90,0xA0,0xB0,0xC0,0xD0,0xE0,0xF0,0x10,0x20,0x30,0x40,0x50,0x60,0x70,0x80,0x90,0xA0,0xB0,0xC0,0xD0,0xE0,0xF0,0x10,0x20,0x30,0x40,0x50,0x60,0x70,0x80,0x90,0xA0,0xB0,0xC0,0xD0,0xE0,0xF0,0x10,0x20,0x30,0x40,0x50,0x60,0x70,0x80,0x90,0xA0,0xB0,0xC0,0xD0,0xE0,0xF0, 1
        ALIGN 2
                                                                                                                                                                                                                                                                                                            NOP ; indented by more than 255 blanks
        DB "a string longer than two hundred and fifty-five characters ......................................................................................................................................................................................................", 0
        NOP     ; a comment longer than two hundred and fifty-five characters .......................................................................................................................................................................................................
	LDI	r16,	5	; tabs
        LDI r17 , 6                     
a_label_with_a_very_long_name_that_goes_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_end: NOP
        RJMP a_label_with_a_very_long_name_that_goes_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_end
        LD r0, X+ : LD -Y, r1 : LD r2, Z+12 : LD RAM+7, r3
RAM     EQU 0x200
        DB LOW(later), HIGH(later), LOW later
later:  DB (1 +
            2)
        [ later - 1 ]
        OUTPUT_BIN "literals.bin", 0, $
