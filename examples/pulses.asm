; pulses.asm - timed pulses on a port pin with the delay library.
;
; Shows how a program is put together from a library: lib/delay.inc brings
; the macros delay_cycles, delay_us and delay_ms and their procedures, and
; this file adds a macro of its own on top of them.  The delays are worked
; out by the assembler from F_CPU, so changing the clock is a one-line edit.
;
; Target: ATmega8 at 8 MHz.  Output: PB1 (pin 15 of the DIP package, OC1A),
; active high, e.g. an LED with a resistor, a scope probe or a servo input.
; The pulse train, once after reset:
;
;   10 us high, 100 us low         a short strobe
;   1500 us high, 500 us low       a servo "centre" pulse
;   5 cycles high                  the shortest delay, made of NOPs
;   3 times: 1 ms high, 2 ms low   a burst from a run-time loop
;
; after which the chip goes to sleep.
;
;   krv examples/pulses.asm          -> pulses.hex, pulses.bin

        SETCPU  "ATmega8"

F_CPU   EQU     8000000                 ; the delay library needs this

        INCLUDE "m8.inc"                ; SPL, SPH, MCUCR, DDRB, PORTB, SE, SM1, RAMEND

PULSE_PIN EQU   PB1

; ---------------------------------------------------------------------------
; Vectors: only reset is used; the rest of the table is left to the
; program that grows out of this one.

        ORG     0
        RJMP    reset

; The library's procedures go here, where execution never falls in.
        INCLUDE "lib/delay.inc"

; pulse(high_us, low_us): the pin high for high_us, then low for low_us.
pulse   MACRO (high_us, low_us)
        SBI     PORTB, #PULSE_PIN
        delay_us(high_us)
        CBI     PORTB, #PULSE_PIN
        delay_us(low_us)
        MEND

; ---------------------------------------------------------------------------

reset:
        LDI     r16, LOW RAMEND
        OUT     SPL, r16
        LDI     r16, HIGH RAMEND
        OUT     SPH, r16
        SBI     DDRB, #PULSE_PIN        ; PB1 is an output, low

        pulse(10, 100)
        pulse(1500, 500)

        SBI     PORTB, #PULSE_PIN
        delay_cycles(5)
        CBI     PORTB, #PULSE_PIN

        LDI     r16, 3                  ; three times ...
burst:  SBI     PORTB, #PULSE_PIN
        delay_ms(1)
        CBI     PORTB, #PULSE_PIN
        delay_ms(2)
        DEC     r16
        BNE     burst

        ; Power down with interrupts disabled: the program ends here.
        LDI     r16, (1 << SE) | (1 << SM1)
        OUT     MCUCR, r16
halt:   SLEEP
        RJMP    halt

program_end:
        OUTPUT_INTEL "pulses.hex", 0, program_end
        OUTPUT_BIN   "pulses.bin", 0, program_end
