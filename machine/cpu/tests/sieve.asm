; A sieve of Eratosthenes for the CPU benchmark, over 32768 byte flags:
; REP STOSW fills them, REPE SCASB finds the next prime, a loop of byte
; stores strikes its multiples and LODSB counts what is left. Ends with
; INT 20h, DX holding the flags left standing (the primes, and 0 and 1).
bits 16
org 100h

FLAGS equ 32768
ROUNDS equ 500

start:
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        mov word [rounds], ROUNDS
.round:
        mov di, flags
        mov cx, FLAGS / 2
        mov ax, 0101h
        rep stosw
        mov bx, 2                   ; the next candidate
.next:
        lea di, [flags + bx]
        mov cx, FLAGS
        sub cx, bx
        xor al, al
        repe scasb                  ; skip the struck ones
        je .count                   ; none left
        mov bx, di
        sub bx, flags + 1           ; a prime
        mov si, bx
        add si, bx
.strike:
        cmp si, FLAGS
        jae .struck
        mov byte [flags + si], 0
        add si, bx
        jmp .strike
.struck:
        inc bx
        jmp .next
.count:
        mov si, flags
        mov cx, FLAGS
        xor dx, dx
        xor ah, ah
.add:
        lodsb
        add dx, ax
        loop .add
        dec word [rounds]
        jnz .round
        int 20h

rounds: dw 0
flags:
