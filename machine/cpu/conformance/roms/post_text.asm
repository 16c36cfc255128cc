; bare_pc's ports: POST codes through 80h and 190h, text through E9h,
; bytes as they are (a NUL, FFh, a lone CR); then HLT with interrupts off.
        bits 16
        section .text start=0
start:  mov al, 12h
        out 80h, al
        mov si, text
.next:  cs lodsb
        cmp al, 0EEh                    ; the end mark
        je .post
        out 0E9h, al
        jmp .next
.post:  mov dx, 190h
        mov al, 0ABh
        out dx, al                      ; after "mid", with no newline yet
        mov al, '!'
        out 0E9h, al
        cli
        hlt
text:   db "hello", 13, 10, 0, 0FFh, 13, "x", 10, "mid", 0EEh
        section .reset start=0FFF0h
        jmp 0F000h:start
        times 16 - ($ - $$) db 0
