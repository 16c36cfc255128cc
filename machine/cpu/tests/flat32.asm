; 32-bit code on flat segments (386 and later), the forms pm32 leaves out:
; segment register pushes and pops of a dword, 66h and 67h turning the
; operand and address size back to 16 bits inside 32-bit code (near CALL
; and RET, LOOP and JCXZ with CX, string instructions with SI and DI), INS
; and OUTS, BOUND, LES and LDS, XLAT and direct offsets past 64 KiB, ENTER
; with a nesting level, PUSHAD and POPAD, MOV to and from DR0-DR7 with the
; reserved bits of DR6 and DR7, and a far jump beyond a 32-bit code
; segment's limit, as Intel's 386 manual describes them. Paging off, then on.
%include "cputest.inc"
%include "pmode.inc"
SMALL32  equ FIRST_FREE                 ; 32-bit code of 4 KiB
DATA_D   equ FIRST_FREE + 8             ; 16-bit data at DATA32
D        equ DATA32
PORT     equ 300h                       ; no device: reads FFh, takes writes nowhere

        test_begin "flat32"
        call pm_enter
        pm_desc SMALL32, 0, 0FFFh, ACC_CODE, FL_D
        pm_desc DATA_D, D, 0FFFFh, ACC_DATA, 0
        call pm32_faults
        pm_to32
        call body
        pm_to16
        call pg_setup
        call pg_on
        pm_to32
        call body
        pm_to16
        call pg_off
        call pm_leave
        test_end

        bits 32
body:
        step_d "PUSH and POP of a segment register move ESP by 4"
        mov edx, esp
        push ds
        mov ecx, edx
        sub ecx, esp
        expect_d ecx, 4
        movzx eax, word [esp]
        expect_d eax, FLAT_SEL
        pop es
        mov ecx, esp
        expect_d ecx, edx
        mov eax, es
        expect_d eax, FLAT_SEL

        step_d "66h: a near CALL and RET of a word"
        mov edx, esp
        call word .near16
        mov ecx, edx
        sub ecx, esi
        expect_d ecx, 2
        mov ecx, esp
        expect_d ecx, edx
        jmp .pushad
.near16:
        mov esi, esp
        o16 ret

.pushad:
        step_d "PUSHAD and POPAD"
        mov edx, esp
        mov eax, 11111111h
        mov ebp, 55555555h
        pushad
        mov ecx, edx
        sub ecx, esp
        expect_d ecx, 32
        mov ecx, [esp + 12]                     ; ESP as it was before PUSHAD
        expect_d ecx, edx
        mov eax, 0
        mov ebp, 0
        popad
        expect_d eax, 11111111h
        expect_d ebp, 55555555h
        mov ecx, esp
        expect_d ecx, edx

        step_d "67h: LOOP and JCXZ count CX, ECX's upper half stays"
        mov ecx, 12340003h
.loop:  a16 loop .loop
        expect_d ecx, 12340000h
        mov ecx, 10000h
        mov eax, 0
        a16 jcxz .cx_zero
        mov eax, 1
.cx_zero:
        expect_d eax, 0
        jecxz .ecx_zero
        mov eax, 2
.ecx_zero:
        expect_d eax, 2

        step_d "67h: string instructions with SI, DI and CX"
        mov dword [D + 10h], 44332211h
        mov dword [D + 30h], 0
        mov ax, DATA_D                          ; based at D: SI and DI are offsets into it
        mov ds, ax
        mov es, ax
        mov esi, 0ABCD0010h
        mov edi, 56780020h
        mov ecx, 77770004h
        a16 rep movsb
        mov ebx, ecx
        mov edi, 56780030h
        mov ecx, 3
        mov dx, PORT
        a16 rep insb
        mov ax, FLAT_SEL
        mov ds, ax
        mov es, ax
        expect_d ebx, 77770000h
        expect_d esi, 0ABCD0014h
        expect_d dword [D + 20h], 44332211h
        expect_d edi, 56780033h
        expect_d dword [D + 30h], 00FFFFFFh

        step_d "INS and OUTS of dwords with EDI, ESI and ECX"
        mov edi, D + 10040h
        mov ecx, 2
        mov dx, PORT
        rep insd
        expect_d ecx, 0
        expect_d edi, D + 10048h
        expect_d dword [D + 10044h], 0FFFFFFFFh
        mov esi, D + 10040h
        mov ecx, 3
        rep outsw
        expect_d esi, D + 10046h
        std
        mov esi, D + 10040h
        outsd
        cld
        expect_d esi, D + 1003Ch

        step_d "BOUND with a dword pair past 64 KiB"
        mov dword [D + 12344h], 10
        mov dword [D + 12348h], 20
        mov eax, 15
        bound eax, [D + 12344h]
        mov eax, 20
        bound eax, [D + 12344h]
        pass_d
        mov ecx, 21
        fault_at_d 5, 0FFFFh, bound ecx, [D + 12344h]

        step_d "LES and LDS with a 32-bit offset past 64 KiB"
        mov dword [D + 23450h], 0AABBCCDDh
        mov word [D + 23454h], DATA_D
        les ecx, [D + 23450h]
        expect_d ecx, 0AABBCCDDh
        mov eax, es
        expect_d eax, DATA_D
        mov ax, FLAT_SEL
        mov es, ax

        step_d "XLAT with EBX and a direct offset past 64 KiB"
        mov byte [D + 30005h], 77h
        mov ebx, D + 30000h
        mov eax, 5
        xlatb
        expect_d eax, 77h
        mov dword [D + 30008h], 87654321h
        mov eax, [D + 30008h]
        expect_d eax, 87654321h

        step_d "ENTER 8, 3 and LEAVE at 32 bits"
        mov dword [D + 100h - 4], 111h
        mov dword [D + 100h - 8], 222h
        mov ebp, D + 100h
        mov edx, esp
        enter 8, 3
        lea eax, [edx - 4]
        expect_d ebp, eax
        lea eax, [edx - 24]
        mov ecx, esp
        expect_d ecx, eax
        expect_d dword [edx - 8], 111h
        expect_d dword [edx - 12], 222h
        lea eax, [edx - 4]
        expect_d dword [edx - 16], eax
        leave
        mov ecx, esp
        expect_d ecx, edx
        expect_d ebp, D + 100h

        step_d "MOV to and from the debug registers"
        mov eax, 12345678h
        mov dr0, eax
        mov eax, 9ABCDEF0h
        mov dr3, eax
        mov ecx, dr0
        expect_d ecx, 12345678h
        mov ecx, dr3
        expect_d ecx, 9ABCDEF0h
        mov eax, 0
        mov dr6, eax
        mov eax, dr6
        expect_d eax, 0FFFF0FF0h                ; the reserved bits read as 1, bit 12 as 0
        mov eax, 0FFFFFFFFh
        mov dr6, eax
        mov eax, dr6
        expect_d eax, 0FFFFEFFFh
        mov eax, dr4                            ; DR6 by another name
        expect_d eax, 0FFFFEFFFh
        mov eax, 0FFFFFFFFh
        mov dr7, eax
        mov eax, dr7
        and eax, ~400h                          ; bit 10: 0 on the 386, 1 from the 486
        expect_d eax, 0FFFF23FFh                ; bits 11, 12, 14 and 15 read as 0
        mov eax, 0
        mov dr7, eax

        step_d "a far jump beyond a 32-bit code segment's limit"
        fault_at_d 13, 0, jmp SMALL32:2000h
        ret
