; steps.asm - a program to step through in a debugger, line by source line.
;
; ATmega328P at 16 MHz.  The program writes the first twelve Fibonacci
; numbers to RAM as 16-bit words (low byte first) from 0x0100 on, with a
; macro for the 16-bit addition, and counts the odd ones with a subroutine;
; then it sleeps with interrupts off.  Results: the table 0, 1, 1, 2, 3, 5,
; 8, 13, 21, 34, 55, 89; r20 = 8 (the odd numbers); r25:r24 = 144.
;
;   krv examples/steps.asm   -> steps.hex (for a programmer),
;                               steps.elf (for a debugger or simulator),
;                               steps.lst (the listing: every line with its
;                               address and bytes)
;
; Debugging in simavr with avr-gdb (Debian packages simavr and gdb-avr).
; In one terminal start the simulator with its debugger port; it loads the
; ELF file, stops at address 0 and waits for avr-gdb on TCP port 1234:
;
;   simavr -g -m atmega328p -f 16000000 steps.elf
;
; In a second terminal, in the directory where krv ran (the ELF file names
; the source files from there):
;
;   avr-gdb steps.elf
;   (gdb) target remote :1234
;   (gdb) break steps.asm:68          the RCALL after a number is stored
;   (gdb) continue                    stops there; r25:r24 = 0 the first time
;   (gdb) info registers r24 r25 r20
;   (gdb) next                        over the call: the MOVW, line 69
;   (gdb) next                        into the macro's body: its ADD, line 49
;   (gdb) stepi                       one instruction: the ADC, line 50
;   (gdb) delete
;   (gdb) break steps.asm:75          the CLI after the loop
;   (gdb) continue
;   (gdb) x/12dh 0x800100             the table (gdb counts RAM from 0x800000)
;   (gdb) info registers r20 r24 r25  8 odd numbers; r25:r24 = 144
;   (gdb) kill
;
; `step` at an RCALL enters the subroutine, where `next` steps over it.  When
; the program sleeps with interrupts off, simavr ends and gdb loses it.

        SETCPU  "m328p"
        INCLUDE "m328p.inc"

COUNT   EQU     12                      ; numbers to write
TABLE   EQU     0x0100                  ; where the table starts in RAM

; hi:lo += shi:slo
add16   MACRO (hi, lo, shi, slo)
        ADD     lo, slo
        ADC     hi, shi
        MEND

        ORG     0
reset:  LDI     r16, LOW (RAMEND)       ; the stack at the end of RAM
        OUT     SPL, r16
        LDI     r16, HIGH (RAMEND)
        OUT     SPH, r16
        LDI     r26, LOW (TABLE)        ; X: where the next number goes
        LDI     r27, HIGH (TABLE)
        CLR     r24                     ; r25:r24 = F(n), from F(0) = 0
        CLR     r25
        LDI     r22, 1                  ; r23:r22 = F(n + 1), from F(1) = 1
        CLR     r23
        CLR     r20                     ; odd numbers seen
        LDI     r21, COUNT
store:  LD      X+, r24                 ; store F(n)
        LD      X+, r25
        RCALL   count_odd
        MOVW    r19:r18, r23:r22        ; keep F(n + 1)
        add16(r23, r22, r25, r24)       ; r23:r22 = F(n + 2)
        MOVW    r25:r24, r19:r18        ; r25:r24 = F(n + 1)
        DEC     r21
        BRNE    store

        CLI                             ; done: sleep for good
        LDI     r16, 1 << SE
        OUT     SMCR, r16
        SLEEP
        NOFLOW

; r20 += 1 when r24 is odd (the low byte decides).
count_odd:
        SBRC    r24, #0
        INC     r20
        RET
code_end:

        OUTPUT_INTEL "steps.hex", 0, code_end
        OUTPUT_BIN   "steps.bin", 0, code_end
        OUTPUT_ELF   "steps.elf", 0, code_end
        OUTPUT_LIST  "steps.lst"
