; The 386's and later models' state after reset, as text: EAX (0, no
; self-test), EDX (the processor's signature), CR0, ESP and EFLAGS.
        cpu 386
        bits 16
        section .text start=0
start:  mov ebp, eax
        mov ebx, edx
        mov esi, esp
        pushfd
        pop edi
        mov si, t_eax
        call text
        mov eax, ebp
        call hex32
        mov si, t_edx
        call text
        mov eax, ebx
        call hex32
        mov si, t_cr0
        call text
        mov eax, cr0
        call hex32
        mov eax, esi
        mov si, t_esp
        call text
        call hex32
        mov si, t_flags
        call text
        mov eax, edi
        call hex32
        mov al, 10
        out 0E9h, al
        cli
        hlt

; CS:SI, ASCIIZ, to port E9h.
text:   cs lodsb
        test al, al
        jz .end
        out 0E9h, al
        jmp text
.end:   ret

; EAX as eight hex digits (ECX, EDX changed).
hex32:  mov cx, 8
.digit: rol eax, 4
        mov dl, al
        and dl, 0Fh
        add dl, '0'
        cmp dl, '9'
        jbe .put
        add dl, 'A' - '9' - 1
.put:   xchg al, dl
        out 0E9h, al
        xchg al, dl
        loop .digit
        ret

t_eax:  db "EAX ", 0
t_edx:  db " EDX ", 0
t_cr0:  db " CR0 ", 0
t_esp:  db " ESP ", 0
t_flags: db " EFLAGS ", 0
        section .reset start=0FFF0h
        jmp 0F000h:start
        times 16 - ($ - $$) db 0
