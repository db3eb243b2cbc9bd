; the editor tests' sample: every kind of item once or twice
start:  LDI r16, #0x1F          // load
        OUT PORTB, r16
DDRB    EQU 0x37
        DB "say ""hi""", 'A', %1010, 17q, 1Fh, 1.5
        sub r17, #LOW(300)
        RJMP start
        (* a block comment *) NOP
rest = 10 MOD 3
