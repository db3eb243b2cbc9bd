; Lines read again and again inside one pass, blocks skipped, procedures.
        SETCPU "m8"
        ORG 0
        LOOP 3
        NOP                     ; a comment
        LD r16, Z+ // another
        LEND
        FOR i = 1 TO 4
        DB i * i, "x""y", 'q', i
        NEXT
n       = 3
        WHILE n > 0
        DB n, $1f, 0x2A, %1010 0101
n       = n - 1
        WEND
bits    = 0
        REPEAT
bits    = bits + 1
        UNTIL (1 << bits) >= 200
        DB bits
        IF 0
        NOP "unclosed ; not read
        DB 0x, 'xy'
        ELSEIF bits > 3
        (* a block comment *) DB 1, 2
        ELSE
        DB 3
        ENDIF
        SWITCH bits
        CASE 8
        DB 8
        CASE 9
        DB 9
        ENDSWITCH
        ALIGN 2
delay   PROC
        LDI r16, 100
wait:   DEC r16
        BRNE wait
        RETP
        PEND
        RCALL delay
        ALIGN 2
        OUTPUT_BIN "blocks.bin", 0, $
