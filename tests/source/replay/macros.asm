; Macros: arguments substituted while their calling line is read, nested
; calls, keyword paste, local labels, a call before the definition.
        SETCPU "m128"
        ORG 0
start:  twice(NOP)
        out16(0x4C, (1000 +
                     24))               ; an argument over two lines
        wait(10) : wait(20)
        pick(DB, 5, (6, 7))
        pick("dw", 0x1234, {8, 9})
        ALIGN 2
lbl:    outer()
        RET

twice   MACRO (op)
        \op
        \op
        MEND

out16   MACRO (port, value)
        LDI r16, HIGH (value)
        OUT port + 1, r16
        LDI r16, LOW (value)
        OUT port, r16
        MEND

wait    MACRO (count)
        LDI r24, count
again:  DEC r24                 ; local to each expansion
        BRNE again
        MEND

pick    MACRO (op, v, rest)
        \op v, 1, 2
        DB LENGTH("rest")
        MEND

inner   MACRO (rr, nn)
        LDI rr, nn
        ADD rr, rr
        MEND

outer   MACRO ()
        inner(r18, 4)
        inner(r19, (1 + 2) * 3)
        MEND

        OUTPUT_BIN "macros.bin", 0, $
