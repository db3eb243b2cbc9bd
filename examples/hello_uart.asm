; hello_uart.asm - send a text from flash through USART0 of an ATmega128.
;
; A starting point for any program that talks over a serial line:
; stack set-up, USART initialisation with the baud-rate divisor computed at
; assembly time, a polled "send one byte" routine and a "send a text from
; flash" routine that reads the program memory with LPM.  When the text is
; out, the program waits until the last stop bit has left the pin and puts
; the chip into power-down sleep with interrupts disabled, i.e. it stops.
;
;   krv examples/hello_uart.asm      -> hello_uart.hex (Intel HEX, for the
;                                       programmer) and hello_uart.bin
;
; Dialect notes for this assembler:
; - Labels and "$" are byte addresses, also in program memory.  LPM takes a
;   byte address in Z, so a label goes into Z as it is (no "*2").
; - On an ATmega the I/O registers are written with their data-space address
;   (I/O number + 0x20): OUT, IN, SBI, SBIS and friends subtract the 0x20
;   themselves.  Registers above 0x5F (extended I/O) are reached with LD,
;   the single load/store mnemonic, which becomes LDS/STS there.
; - Immediates of the bit and word instructions need "#": SBIS UCSR0A, #UDRE0.
; - Names of a PROC are local to it (uart_putc.wait); labels can therefore
;   repeat between procedures.

        SETCPU  "ATmega128"

F_CPU   EQU     16000000                ; crystal, Hz
BAUD    EQU     9600

; Divisor for normal speed (U2X0 = 0), rounded to the nearest integer.
UBRR_VALUE EQU  (F_CPU + 8 * BAUD) / (16 * BAUD) - 1

; The registers (data-space addresses; UBRR0H and UCSR0C are extended I/O,
; reached with LD only), their bits (TXC0, UDRE0, TXEN0, UCSZ01, UCSZ00, and
; SE, SM1 of MCUCR) and RAMEND, from krv's device file.
        INCLUDE "m128.inc"

temp    REG     r16
char    REG     r17

; ---------------------------------------------------------------------------
; Reset: the program starts at address 0.  Interrupts stay disabled.

        ORG     0
reset:
        LDI     temp, LOW RAMEND
        OUT     SPL, temp
        LDI     temp, HIGH RAMEND
        OUT     SPH, temp

        RCALL   uart_init
        LDW     Z, #greeting            ; Z = byte address of the text
        RCALL   uart_puts
        RCALL   uart_flush

        ; Power down.  With interrupts disabled nothing wakes the chip up
        ; again, short of a reset; the RJMP only guards against a wake-up.
        LDI     temp, (1 << SE) | (1 << SM1)
        OUT     MCUCR, temp
halt:   SLEEP
        RJMP    halt

; ---------------------------------------------------------------------------
; uart_init: 8 data bits, no parity, 1 stop bit, transmitter on.
; Uses temp.

uart_init PROC
        LDI     temp, HIGH UBRR_VALUE
        LD      UBRR0H, temp
        LDI     temp, LOW UBRR_VALUE
        OUT     UBRR0L, temp
        LDI     temp, (1 << UCSZ01) | (1 << UCSZ00)
        LD      UCSR0C, temp
        LDI     temp, 1 << TXEN0
        OUT     UCSR0B, temp
        RET
        PEND

; ---------------------------------------------------------------------------
; uart_putc: send the byte in char.  Waits for room in the transmit buffer,
; clears the "transmit complete" flag (written as 1) and hands the byte over.

uart_putc PROC
wait:   SBIS    UCSR0A, #UDRE0
        RJMP    wait
        SBI     UCSR0A, #TXC0
        OUT     UDR0, char
        RET
        PEND

; ---------------------------------------------------------------------------
; uart_puts: send the zero-terminated text at the flash byte address in Z.
; Uses char and Z.

uart_puts PROC
next_char:
        LPM     char, Z+
        TST     char
        BEQ     done
        RCALL   uart_putc
        RJMP    next_char
done:   RET
        PEND

; ---------------------------------------------------------------------------
; uart_flush: wait until the last byte has been shifted out completely, so
; that sleeping or switching the transmitter off does not cut it.

uart_flush PROC
wait:   SBIS    UCSR0A, #TXC0
        RJMP    wait
        RET
        PEND

; ---------------------------------------------------------------------------
; Constant data in flash, after the code (execution never runs into it).

greeting:
        DB      "Hello from krv on an ATmega128!", 13, 10, 0
        ALIGN   2                       ; code added below starts on a word

; ---------------------------------------------------------------------------
; Output: everything from address 0 up to here.

        OUTPUT_INTEL "hello_uart.hex", 0, $
        OUTPUT_BIN   "hello_uart.bin", 0, $
