"""The devices of krv's table that have an avr-libc header, for the scripts that
generate and check the definition files and the instruction sets.

Each entry: the definition file's stem (the device's shortest accepted name),
the CPU_NAME krv publishes, the avr-gcc / avr-as device (-mmcu) and krv's I/O
base for the device (32: port operands are data-space addresses; 0: they are
I/O numbers).  ATMEGA256 and INTERNAL have no avr-libc header and no file.
"""

from __future__ import annotations


class AvrDevice:
    def __init__(self, stem: str, cpu_name: str, mcu: str, io_base: int):
        self.stem = stem
        self.cpu_name = cpu_name
        self.mcu = mcu
        self.io_base = io_base

    @property
    def include_name(self) -> str:
        return self.stem + ".inc"


DEVICES = [
    AvrDevice("2333", "AT2333", "at90s2333", 0),
    AvrDevice("4433", "AT4433", "at90s4433", 0),
    AvrDevice("8515", "AT8515", "at90s8515", 0),
    AvrDevice("8535", "AT8535", "at90s8535", 0),
    AvrDevice("t11", "ATTINY11", "attiny11", 0),
    AvrDevice("t12", "ATTINY12", "attiny12", 0),
    AvrDevice("t13", "ATTINY13", "attiny13", 0),
    AvrDevice("t15", "ATTINY15", "attiny15", 0),
    AvrDevice("t24", "ATTINY24", "attiny24", 0),
    AvrDevice("t25", "ATTINY25", "attiny25", 0),
    AvrDevice("t26", "ATTINY26", "attiny26", 0),
    AvrDevice("t44", "ATTINY44", "attiny44", 0),
    AvrDevice("t45", "ATTINY45", "attiny45", 0),
    AvrDevice("t84", "ATTINY84", "attiny84", 0),
    AvrDevice("t85", "ATTINY85", "attiny85", 0),
    AvrDevice("t2313", "ATTINY2313", "attiny2313", 0),
    AvrDevice("t4313", "ATTINY4313", "attiny4313", 0),
    AvrDevice("t861", "ATTINY861", "attiny861", 0),
    AvrDevice("m8515", "ATMEGA8515", "atmega8515", 0),
    AvrDevice("m8535", "ATMEGA8535", "atmega8535", 0),
    AvrDevice("m48", "ATMEGA48", "atmega48", 32),
    AvrDevice("m88", "ATMEGA88", "atmega88", 32),
    AvrDevice("m8", "ATMEGA8", "atmega8", 32),
    AvrDevice("m16", "ATMEGA16", "atmega16", 32),
    AvrDevice("m168", "ATMEGA168", "atmega168", 32),
    AvrDevice("m16u2", "ATMEGA16U2", "atmega16u2", 32),
    AvrDevice("m32", "ATMEGA32", "atmega32", 32),
    AvrDevice("m328", "ATMEGA328", "atmega328", 32),
    AvrDevice("m328p", "ATMEGA328P", "atmega328p", 32),
    AvrDevice("m324p", "ATMEGA324P", "atmega324p", 32),
    AvrDevice("m32u4", "ATMEGA32U4", "atmega32u4", 32),
    AvrDevice("m64", "ATMEGA64", "atmega64", 32),
    AvrDevice("m640", "ATMEGA640", "atmega640", 32),
    AvrDevice("m644p", "ATMEGA644P", "atmega644p", 32),
    AvrDevice("m128", "ATMEGA128", "atmega128", 32),
    AvrDevice("m1280", "ATMEGA1280", "atmega1280", 32),
    AvrDevice("m1281", "ATMEGA1281", "atmega1281", 32),
    AvrDevice("m1284p", "ATMEGA1284P", "atmega1284p", 32),
    AvrDevice("m162", "ATMEGA162", "atmega162", 32),
    AvrDevice("m2560", "ATMEGA2560", "atmega2560", 32),
    AvrDevice("m2561", "ATMEGA2561", "atmega2561", 32),
]
