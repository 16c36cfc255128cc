; FCBCALLS: the FCB file services as DOS documents them, and 29h over a
; whole segment of blanks. Prints "FCB OK", or "FAIL nn" with the number of
; the step that went wrong (also the exit code).
bits 16
cpu 8086
org 100h

%include "dosprog.inc"

        mov dx, dta
        mov ah, 1Ah
        int 21h

        step 1                  ; create, two records written in sequence
        mov dx, fcb
        mov ah, 16h
        int 21h
        expect al, 0
        expect word [fcb+0Eh], 128
        mov al, 'A'
        call fill_dta
        mov dx, fcb
        mov ah, 15h
        int 21h
        expect al, 0
        mov al, 'B'
        call fill_dta
        mov dx, fcb
        mov ah, 15h
        int 21h
        expect al, 0
        expect byte [fcb+20h], 2
        mov dx, fcb
        mov ah, 10h
        int 21h
        expect al, 0

        step 2                  ; open: size and record size
        call clear_fcb
        mov dx, fcb
        mov ah, 0Fh
        int 21h
        expect al, 0
        expect word [fcb+10h], 256
        expect word [fcb+12h], 0
        expect byte [fcb], 3    ; C:, the default drive made explicit

        step 3                  ; random read of record 1
        mov word [fcb+21h], 1
        mov word [fcb+23h], 0
        mov dx, fcb
        mov ah, 21h
        int 21h
        expect al, 0
        expect byte [dta], 'B'
        expect byte [dta+127], 'B'

        step 4                  ; file size in records
        mov word [fcb+21h], 0
        mov dx, fcb
        mov ah, 23h
        int 21h
        expect al, 0
        expect word [fcb+21h], 2

        step 5                  ; a block write of no records sets the size
        mov word [fcb+21h], 1
        xor cx, cx
        mov dx, fcb
        mov ah, 28h
        int 21h
        expect al, 0
        expect word [fcb+10h], 128

        step 6                  ; sequential reads up to the end of the file
        mov word [fcb+0Ch], 0
        mov byte [fcb+20h], 0
        mov dx, fcb
        mov ah, 14h
        int 21h
        expect al, 0
        expect byte [dta], 'A'
        mov dx, fcb
        mov ah, 14h
        int 21h
        expect al, 1

        step 7                  ; a random block read of 3 records: partial
        mov di, dta
        mov cx, 300
        mov al, 0FFh
        rep stosb
        mov word [fcb+0Eh], 100 ; records of 100 bytes: 1 whole, 28 bytes of the next
        mov word [fcb+21h], 0
        mov word [fcb+23h], 0
        mov cx, 3
        mov dx, fcb
        mov ah, 27h
        int 21h
        expect al, 3
        expect cx, 2
        expect word [fcb+21h], 2
        expect byte [dta+127], 'A'
        expect byte [dta+128], 0 ; the partial record is padded with zeros
        expect byte [dta+199], 0
        expect byte [dta+200], 0FFh

        step 8                  ; rename, then find it by a wildcard
        mov dx, ren
        mov ah, 17h
        int 21h
        expect al, 0
        mov dx, search
        mov ah, 11h
        int 21h
        expect al, 0
        mov si, dta+1
        mov di, newname
        mov cx, 11
        repe cmpsb
        fail_if ne
        mov dx, search
        mov ah, 12h
        int 21h
        expect al, 0FFh

        step 9                  ; delete by wildcard; then it cannot be opened
        mov dx, search
        mov ah, 13h
        int 21h
        expect al, 0
        mov dx, search
        mov ah, 13h
        int 21h
        expect al, 0FFh
        mov dx, ren
        mov ah, 0Fh
        int 21h
        expect al, 0FFh

        step 10                 ; 29h over a segment of blanks returns
        mov bx, 1000h           ; keep 64 KiB for the program, take another 64 KiB
        mov ah, 4Ah
        int 21h
        fail_if c
        mov bx, 1000h
        mov ah, 48h
        int 21h
        fail_if c
        push ds
        push es
        mov es, ax
        xor di, di
        mov cx, 8000h
        mov ax, 2020h
        rep stosw
        mov ax, es
        pop es
        mov ds, ax
        xor si, si
        mov di, parsed
        mov ax, 2900h
        int 21h
        pop ds
        expect al, 0
        expect byte [parsed+1], ' '

        passed "FCB OK"

fill_dta:
        mov di, dta
        mov cx, 128
        rep stosb
        ret

clear_fcb:                      ; a fresh unopened FCB for FCB.DAT
        mov di, fcb+0Ch
        mov cx, 25
        xor al, al
        rep stosb
        mov byte [fcb], 0
        ret

fcb     db 0, "FCB     DAT"
        times 25 db 0
ren     db 0, "FCB     DAT", 0, 0, 0, 0, 0, "FCB     TXT"
        times 9 db 0
search  db 0, "FCB     ???"
        times 25 db 0
newname db "FCB     TXT"
parsed  times 37 db 0
dta     times 300 db 0
