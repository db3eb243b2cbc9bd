; A first program: a countdown loop, assembled three times until every
; label has settled.
start:
        { }
again:  ; labels may stand alone with a colon
        [ 1 + 1 ]
        END
