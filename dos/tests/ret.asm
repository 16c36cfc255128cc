; RET: ends with a near RET, through the zero word on its stack to INT 20h
; at PSP:0.
        org 100h
        ret
