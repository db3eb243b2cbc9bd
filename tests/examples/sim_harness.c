/*
 * Runs one AVR program in simavr and reports what it did, for
 * tests/examples/run_examples.py.
 *
 *   sim_harness -m MCU -f HZ [-c MAXCYCLES] [-b IMAGE.bin] [-w ADDR]...
 *               [-d ADDR:LEN]... PROGRAM.hex
 *
 * The Intel HEX file is read with simavr's own reader and copied into flash.
 * With -b the flash is compared with a raw binary image first (the HEX and
 * the binary output of the assembler must agree).  The program runs until it
 * sleeps with interrupts disabled (simavr's graceful stop), crashes, or
 * MAXCYCLES have passed.
 *
 * Output, one fact per line:
 *   uart0 <hex bytes>       every byte the program sent through USART0
 *   watch ADDR CYCLE VALUE  a data-space byte (usually a port) changed
 *   state done|crashed|timeout
 *   cycles N
 *   sp HEX
 *   r0 .. r31 HEX           the register file at the end
 *   mem ADDR <hex bytes>    for every -d ADDR:LEN
 * Exit status: 0 when the run finished, 1 on a harness or image problem.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <simavr/sim_avr.h>
#include <simavr/sim_hex.h>
#include <simavr/sim_irq.h>
#include <simavr/avr_uart.h>

#define MAX_WATCH 8
#define MAX_DUMP 8
#define MAX_UART 4096

static unsigned char uart_bytes[MAX_UART];
static int uart_count;

static void uart_out(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    (void)param;
    if (uart_count < MAX_UART)
        uart_bytes[uart_count++] = (unsigned char)value;
}

static unsigned long parse_number(const char *text)
{
    char *end;
    unsigned long v = strtoul(text, &end, 0);
    if (*text == '\0' || *end != '\0') {
        fprintf(stderr, "sim_harness: bad number '%s'\n", text);
        exit(1);
    }
    return v;
}

static int compare_with_binary(avr_t *avr, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "sim_harness: cannot open %s\n", path);
        return 0;
    }
    int ok = 1;
    long at = 0;
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (at > (long)avr->flashend || avr->flash[at] != (unsigned char)c) {
            fprintf(stderr, "sim_harness: %s differs from the HEX image at 0x%lX\n", path, at);
            ok = 0;
            break;
        }
        at++;
    }
    fclose(f);
    return ok;
}

int main(int argc, char **argv)
{
    const char *mcu = NULL;
    unsigned long freq = 0;
    unsigned long long max_cycles = 10000000ULL;
    const char *binary = NULL;
    unsigned long watch[MAX_WATCH];
    int n_watch = 0;
    unsigned long dump_addr[MAX_DUMP], dump_len[MAX_DUMP];
    int n_dump = 0;
    int opt;

    while ((opt = getopt(argc, argv, "m:f:c:b:w:d:")) != -1) {
        switch (opt) {
        case 'm': mcu = optarg; break;
        case 'f': freq = parse_number(optarg); break;
        case 'c': max_cycles = parse_number(optarg); break;
        case 'b': binary = optarg; break;
        case 'w':
            if (n_watch == MAX_WATCH) { fprintf(stderr, "sim_harness: too many -w\n"); return 1; }
            watch[n_watch++] = parse_number(optarg);
            break;
        case 'd': {
            char *colon = strchr(optarg, ':');
            if (!colon || n_dump == MAX_DUMP) { fprintf(stderr, "sim_harness: bad -d %s\n", optarg); return 1; }
            *colon = '\0';
            dump_addr[n_dump] = parse_number(optarg);
            dump_len[n_dump] = parse_number(colon + 1);
            n_dump++;
            break;
        }
        default:
            return 1;
        }
    }
    if (!mcu || !freq || optind + 1 != argc) {
        fprintf(stderr, "usage: sim_harness -m MCU -f HZ [-c MAXCYCLES] [-b IMAGE.bin] [-w ADDR]... [-d ADDR:LEN]... PROGRAM.hex\n");
        return 1;
    }

    avr_t *avr = avr_make_mcu_by_name(mcu);
    if (!avr) {
        fprintf(stderr, "sim_harness: simavr does not know the device %s\n", mcu);
        return 1;
    }
    avr_init(avr);
    avr->frequency = freq;
    avr->log = LOG_ERROR;

    ihex_chunk_p chunks = NULL;
    int n_chunks = read_ihex_chunks(argv[optind], &chunks);
    if (n_chunks <= 0) {
        fprintf(stderr, "sim_harness: cannot read %s as Intel HEX\n", argv[optind]);
        return 1;
    }
    uint32_t code_end = 0;
    for (int i = 0; i < n_chunks; i++) {
        /* simavr's reader keeps data-space chunks (0x800000 and up) apart; only flash is used here. */
        if (chunks[i].baseaddr >= 0x800000)
            continue;
        if (chunks[i].baseaddr + chunks[i].size > avr->flashend + 1) {
            fprintf(stderr, "sim_harness: %s does not fit into the flash of %s\n", argv[optind], mcu);
            return 1;
        }
        memcpy(avr->flash + chunks[i].baseaddr, chunks[i].data, chunks[i].size);
        if (chunks[i].baseaddr + chunks[i].size > code_end)
            code_end = chunks[i].baseaddr + chunks[i].size;
    }
    free_ihex_chunks(chunks);
    avr->codeend = code_end;
    if (binary && !compare_with_binary(avr, binary))
        return 1;

    /* Collect USART0 output through the IRQ, and keep simavr from printing it or pacing the run. */
    uint32_t flags = 0;
    avr_irq_t *tx = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT);
    if (tx) {
        avr_irq_register_notify(tx, uart_out, NULL);
        avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
        flags &= ~(uint32_t)(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
        avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    }

    for (int i = 0; i < n_watch; i++)
        if (watch[i] > avr->ramend) { fprintf(stderr, "sim_harness: -w 0x%lX is outside the data space\n", watch[i]); return 1; }
    for (int i = 0; i < n_dump; i++)
        if (dump_addr[i] + dump_len[i] > (unsigned long)avr->ramend + 1) {
            fprintf(stderr, "sim_harness: -d 0x%lX:%lu is outside the data space\n", dump_addr[i], dump_len[i]);
            return 1;
        }

    unsigned char last[MAX_WATCH];
    for (int i = 0; i < n_watch; i++)
        last[i] = avr->data[watch[i]];

    const char *state = "timeout";
    while (avr->cycle < max_cycles) {
        int s = avr_run(avr);
        for (int i = 0; i < n_watch; i++) {
            unsigned char v = avr->data[watch[i]];
            if (v != last[i]) {
                printf("watch 0x%lX %llu 0x%02X\n", watch[i], (unsigned long long)avr->cycle, v);
                last[i] = v;
            }
        }
        if (s == cpu_Done) { state = "done"; break; }
        if (s == cpu_Crashed) { state = "crashed"; break; }
    }

    printf("uart0");
    for (int i = 0; i < uart_count; i++)
        printf(" %02X", uart_bytes[i]);
    printf("\n");
    printf("state %s\n", state);
    printf("cycles %llu\n", (unsigned long long)avr->cycle);
    printf("pc 0x%X\n", (unsigned)avr->pc);
    printf("sp 0x%04X\n", (unsigned)(avr->data[0x5D] | (avr->data[0x5E] << 8)));
    for (int r = 0; r < 32; r++)
        printf("r%d 0x%02X\n", r, avr->data[r]);
    for (int i = 0; i < n_dump; i++) {
        printf("mem 0x%lX", dump_addr[i]);
        for (unsigned long a = 0; a < dump_len[i]; a++)
            printf(" %02X", avr->data[dump_addr[i] + a]);
        printf("\n");
    }
    avr_terminate(avr);
    return 0;
}
