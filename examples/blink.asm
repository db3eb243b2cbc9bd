; The smallest useful start: labels, a global label and an expression check.
; Instructions and output directives are added in later examples.
start:
        { }
:: entry:
        [ entry - start ]
        END
