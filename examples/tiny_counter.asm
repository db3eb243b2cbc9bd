; tiny_counter.asm - register arithmetic and a port pin on an ATtiny85.
;
; The ATtiny85 has the reduced instruction set of the small parts: no MUL
; (and no MULS, FMUL), no JMP and no CALL (RJMP and RCALL reach all of its
; 8 KB).  This program stays inside that subset and shows how to write code
; that adapts to the selected device: the multiply macro below uses MUL when
; CPU_FLAGS says the device has it and a shift-and-add routine otherwise, so
; the macro can be carried over unchanged to a part with a multiplier.
;
; What it does, once after reset:
; 1. counts the Fibonacci numbers up to F(24) = 46368 in r25:r24 (16-bit
;    ADD/ADC, MOVW) in 23 steps, toggling PB0 at every step and once more at
;    the end, and counts the edges in r2 (24, so the pin ends low);
; 2. adds up the squares 1*1 + 2*2 + ... + 10*10 = 385 in r27:r26 (X) with the
;    multiply macro;
; 3. folds a table of bytes from flash into a checksum in r3 (LPM Rd, Z+,
;    exclusive or), 0xAA for the table below;
; then sleeps.  Results: r25:r24 = 0xB520, r27:r26 = 0x0181, r2 = 24,
; r3 = 0xAA, PB0 low.
;
;   krv examples/tiny_counter.asm    -> tiny_counter.hex, tiny_counter.bin

        SETCPU  "ATtiny85"

; I/O registers.  The small parts have no 0x20 offset: SETCPU selected an
; I/O base of 0, and the device file gives the plain I/O numbers that IN and
; OUT take there (SPL, SPH, MCUCR, PORTB, DDRB), the bits (SE, SM1, PB0) and
; RAMEND.
        INCLUDE "t85.inc"

LED     EQU     PB0                     ; pin 5 of the DIP package
FIB_STEPS EQU   23                      ; F(1) -> F(24)

steps   REG     r2                      ; edges made on PB0
check   REG     r3                      ; table checksum
temp    REG     r16
mask    REG     r20

; ---------------------------------------------------------------------------
; mul8u(a, b): r1:r0 := a * b, unsigned, for two registers a and b.
; With a hardware multiplier this is one MUL; without, the operands are
; copied to r16/r17 and mul8u_soft does the work (r16, r17, r18 are used).

mul8u   MACRO (a, b)
        IF CPU_FLAGS & CPU_HAS_MUL
        MUL     a, b
        ELSE
        MOV     r16, a
        MOV     r17, b
        RCALL   mul8u_soft
        ENDIF
        MEND

; ---------------------------------------------------------------------------

        ORG     0
        RJMP    reset                   ; the other vectors are unused here

reset:
        LDI     temp, LOW RAMEND
        OUT     SPL, temp
        LDI     temp, HIGH RAMEND
        OUT     SPH, temp
        SBI     DDRB, #LED              ; PB0 is an output, low
        LDI     mask, 1 << LED

        ; 1. Fibonacci: a = r23:r22, b = r25:r24; a, b := b, a + b.
        CLR     steps
        LDW     r23:r22, #0             ; F(0)
        LDW     r25:r24, #1             ; F(1)
        LDI     r21, FIB_STEPS
fib_step:
        LDW     r19:r18, r25:r24        ; t := b  (one MOVW here)
        ADD     r24, r22                ; b := a + b
        ADC     r25, r23
        MOVW    r23:r22, r19:r18        ; a := t
        INC     steps
        IN      temp, PORTB             ; toggle the pin
        EOR     temp, mask
        OUT     PORTB, temp
        DEC     r21
        BNE     fib_step
        IN      temp, PORTB             ; one more edge: 24 in all, pin low
        EOR     temp, mask
        OUT     PORTB, temp
        INC     steps

        ; 2. Sum of squares 1..10 in X.
        CLR     r26
        CLR     r27
        LDI     r21, 1                  ; i
square: mul8u(r21, r21)
        ADD     r26, r0
        ADC     r27, r1
        INC     r21
        CP      r21, #11                ; CPI: stop after 10
        BNE     square

        ; 3. Checksum of the flash table.
        LDW     Z, #table
        LDI     r21, table_end - table
        CLR     check
fold:   LPM     temp, Z+
        EOR     check, temp
        DEC     r21
        BNE     fold

        ; Power down with interrupts disabled: the program ends here.
        LDI     temp, (1 << SE) | (1 << SM1)
        OUT     MCUCR, temp
halt:   SLEEP
        JP      halt                    ; JP picks RJMP when it reaches

; ---------------------------------------------------------------------------
; mul8u_soft: r1:r0 := r16 * r17 (unsigned 8 x 8 bits), shift and add.
; Uses r18 (saved); r16 is kept, r17 is used up.

mul8u_soft PROC
        PUSH    r18
        CLR     r1                      ; high byte of the product
        MOV     r0, r17                 ; low byte: multiplier, shifted out
        LDI     r18, 8                  ; bit by bit as the product comes in
        LSR     r0
add_bit:
        BCC     no_add
        ADD     r1, r16
no_add: ROR     r1
        ROR     r0
        DEC     r18
        BNE     add_bit
        POP     r18
        RET
        PEND

; ---------------------------------------------------------------------------

table:  DB      0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0xA5
table_end:
        ALIGN   2

        OUTPUT_INTEL "tiny_counter.hex", 0, $
        OUTPUT_BIN   "tiny_counter.bin", 0, $
