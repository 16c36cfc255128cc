; 32-bit protected mode without faults (386): code segments with D=1 and a
; big flat stack (B=1), run once with paging off and once on (the first
; 4 MiB mapped to themselves). Arithmetic and SIB addressing above 1 MiB,
; the stack through ESP, near and far transfers with 32-bit frames, string
; instructions with ESI/EDI/ECX, ENTER/LEAVE, LSS/LFS/LGS with offsets
; past 64 KiB, IN of a dword, a 16-bit code segment called from 32-bit
; code and back, and ring 3 and 0 through a 386 call gate with dword
; parameters, as Intel's 386 manual describes them. gates32 holds the
; interrupts and exceptions.
%include "cputest.inc"
%include "pmode.inc"
FLATCODE equ FIRST_FREE                 ; 32-bit code based at 0
GATE32   equ FIRST_FREE + 8 + 3         ; a 386 call gate to ring_0 (DPL 3, 2 dwords)
HOME32   equ FIRST_FREE + 10h + 3       ; a 386 call gate to home_0
D        equ DATA32

        test_begin "pm32"
        call pm_enter
        pm_desc FLATCODE, 0, 0FFFFFh, ACC_CODE, FL_G | FL_D
        mov ax, GATE32
        mov bx, CODE32_SEL
        mov cx, ring_0
        mov dx, 02ECh                   ; a 386 call gate, DPL 3, 2 dwords
        call pm_call_gate
        mov ax, HOME32
        mov cx, home_0
        mov dx, 00ECh
        call pm_call_gate
        call run_body
        call pg_setup
        call pg_on
        call run_body
        call pg_off
        call pm_leave
        test_end

; The checks in 32-bit code, EBX the code's linear base.
run_body:
%ifdef ROM
        mov ebx, 0F0000h
%else
        call _pm_base
%endif
        pm_to32
        call body
        pm_to16
        ret

        bits 32
; The checks, on the flat segments at CPL 0, EBX the code's linear base.
body:
        push ebx
        step_d "ALU at 32 bits"
        mov eax, 0FFFFFFFFh
        add eax, 1
        expect_d eax, 0
        expect_flags_d CF | ZF | SF | OF, CF | ZF
        mov eax, 7FFFFFFFh
        mov ecx, 1
        add eax, ecx
        expect_flags_d CF | ZF | SF | OF, SF | OF
        mov edx, 0
        mov eax, 0FFFFFFFFh
        mov ecx, 10h
        mul ecx
        expect_d eax, 0FFFFFFF0h
        expect_d edx, 0Fh
        mov eax, -5
        cdq
        expect_d edx, 0FFFFFFFFh
        mov ecx, 3
        idiv ecx
        expect_d eax, -1
        expect_d edx, -2
        mov eax, 12345678h
        shld edx, eax, 8
        expect_d edx, 0FFFFFE12h

        step_d "SIB addressing above 1 MiB"
        mov esi, D
        mov ecx, 3
        mov dword [esi + ecx * 4 + 100h], 12345678h
        expect_d dword [D + 10Ch], 12345678h
        mov eax, [esi + ecx * 4 + 100h]
        expect_d eax, 12345678h
        mov edi, 100h
        add dword [esi + edi * 1 + 0Ch], 88h
        expect_d dword [D + 10Ch], 12345700h
        lea eax, [esi + ecx * 8 - 4]
        expect_d eax, D + 20
        mov dword [D + 0FFEh], 0AABBCCDDh       ; across a page boundary
        mov eax, [esi + 0FFEh]
        expect_d eax, 0AABBCCDDh
        movzx eax, word [esi + 1000h]
        expect_d eax, 0AABBh
        mov ebp, D + 100h                       ; EBP's default segment is SS
        mov eax, [ebp + ecx * 4]
        expect_d eax, 12345700h
        push dword 0BEEF1234h
        mov eax, [esp + ecx * 4 - 12]           ; ESP as base, SS
        pop edx
        expect_d eax, 0BEEF1234h

        step_d "the stack through ESP"
        mov ebp, esp
        push dword 0CAFEF00Dh
        mov edx, esp
        lea ecx, [ebp - 4]
        expect_d edx, ecx
        expect_d dword [ebp - 4], 0CAFEF00Dh
        push byte -2
        expect_d dword [ebp - 8], 0FFFFFFFEh
        push word 1234h
        mov edx, esp
        lea ecx, [ebp - 10]
        expect_d edx, ecx
        pop ax
        pop edx
        expect_d edx, -2
        pushad
        mov eax, [esp + 12]                     ; ESP as it was before PUSHAD
        lea edx, [ebp - 4]
        expect_d eax, edx
        popad
        pushfd
        pop eax
        popfd
        mov esp, ebp

        step_d "near CALL, RET and JMP at 32 bits"
        mov ebp, esp
        call .near
.near_back:
        mov edx, esp
        expect_d edx, ebp
        expect_d eax, .near_back
        lea edx, [ebp - 4]
        expect_d ecx, edx
        push dword 5
        call .ret4
        mov edx, esp
        expect_d edx, ebp
        mov eax, .by_reg
        call eax
        expect_d ecx, 1
        mov dword [D + 200h], .by_reg
        mov esi, D
        call [esi + 200h]
        expect_d ecx, 1
        jmp near .far_away
        fail_d "JMP rel32 fell through"
        times 200h nop
.far_away:
        xor eax, eax
        jz near .taken
        fail_d "Jcc rel32 not taken"
.taken: jmp .far_calls
.near:  mov eax, [esp]
        mov ecx, esp
        ret
.ret4:  ret 4
.by_reg:
        mov ecx, 1
        ret

.far_calls:
        step_d "far CALL, RETF and JMP with 32-bit frames"
        mov ebp, esp
        call CODE32_SEL:.far
.far_back:
        mov edx, esp
        expect_d edx, ebp
        expect_d eax, .far_back
        expect_d ecx, CODE32_SEL
        lea edx, [ebp - 8]
        expect_d esi, edx
        push dword 6
        call CODE32_SEL:.retf4
        mov edx, esp
        expect_d edx, ebp
        mov dword [D + 210h], .far_jumped
        mov word [D + 214h], CODE32_SEL
        jmp far [D + 210h]
        fail_d "JMP m16:32 fell through"
.far_jumped:
        mov eax, cs
        expect_d eax, CODE32_SEL
        ; Into code based at 0: EIP is the linear address, past 1 MiB in a ROM.
        pop ebx
        push ebx
        lea eax, [ebx + .flat]
        mov [D + 218h], eax
        mov word [D + 21Ch], FLATCODE
        jmp far [D + 218h]
.far:   mov eax, [esp]
        movzx ecx, word [esp + 4]
        mov esi, esp
        retf
.retf4: retf 4
.flat:  call .where
.where: pop eax
        lea edx, [ebx + .where]
        expect_d eax, edx
        mov eax, cs
        expect_d eax, FLATCODE
        jmp CODE32_SEL:.strings

.strings:
        step_d "string instructions with ESI, EDI and ECX"
        cld
        mov dword [D + 300h], 11111111h
        mov dword [D + 304h], 22222222h
        mov dword [D + 308h], 33333333h
        mov esi, D + 300h
        mov edi, D + 400h
        mov ecx, 3
        rep movsd
        expect_d ecx, 0
        expect_d esi, D + 30Ch
        expect_d edi, D + 40Ch
        expect_d dword [D + 408h], 33333333h
        mov esi, D + 300h
        mov edi, D + 400h
        mov ecx, 3
        repe cmpsd
        expect_d ecx, 0
        expect_flags_d ZF, ZF
        mov edi, D + 10000h                     ; more than 64 KiB of bytes
        mov ecx, 10002h
        mov al, 5Ah
        rep stosb
        expect_d edi, D + 20002h
        expect_d dword [D + 1FFFEh], 5A5A5A5Ah
        mov edi, D + 10000h
        mov ecx, 20000h
        mov al, 0
        repne scasb                             ; to the first byte past the run
        expect_d edi, D + 20003h
        expect_d ecx, 20000h - 10003h
        std
        mov esi, D + 308h
        lodsd
        expect_d eax, 33333333h
        expect_d esi, D + 304h
        cld

        step_d "ENTER and LEAVE at 32 bits"
        mov ebp, 0ABCD1234h
        mov edx, esp
        enter 10h, 0
        lea ecx, [edx - 4]
        expect_d ebp, ecx
        lea esi, [edx - 14h]
        mov ecx, esp
        expect_d ecx, esi
        expect_d dword [ebp], 0ABCD1234h
        enter 8, 1                              ; the frame pointer copied in
        lea ecx, [edx - 18h]
        expect_d ebp, ecx
        expect_d dword [ebp - 4], ecx
        lea esi, [edx - 24h]
        mov ecx, esp
        expect_d ecx, esi
        leave
        lea ecx, [edx - 4]
        expect_d ebp, ecx
        leave
        expect_d ebp, 0ABCD1234h
        mov ecx, esp
        expect_d ecx, edx

        step_d "LSS, LFS and LGS with offsets past 64 KiB"
        mov dword [D + 500h], 00123456h
        mov word [D + 504h], FLAT_SEL
        mov dword [D + 123456h], 600DF00Dh
        lfs ecx, [D + 500h]
        expect_d ecx, 00123456h
        mov eax, fs
        expect_d eax, FLAT_SEL
        mov eax, [fs:ecx + D]
        expect_d eax, 600DF00Dh
        mov dword [D + 500h], 00654321h
        lgs edx, [D + 500h]
        expect_d edx, 00654321h
        mov edx, esp
        mov dword [D + 508h], STACK32 - 800h
        mov word [D + 50Ch], FLAT_SEL
        lss esp, [D + 508h]
        mov ecx, esp
        expect_d ecx, STACK32 - 800h
        mov esp, edx
        xor eax, eax
        mov fs, ax
        mov gs, ax

        step_d "IN of a dword from a port no device answers"
        xor eax, eax
        mov dx, 300h
        in eax, dx
        expect_d eax, 0FFFFFFFFh

        step_d "a 16-bit code segment from 32-bit code and back"
        mov ebp, esp
        mov dword [D + 600h], .c16
        mov word [D + 604h], CODE_SEL
        call far [D + 600h]                     ; a 32-bit frame
.c16_back:
        lea edx, [ebp - 8]
        expect_d dword [D + 610h], edx          ; ESP in 16-bit code: the stack is big
        lea edx, [ebp - 10]
        expect_d dword [D + 614h], edx
        expect_d dword [D + 618h], .c16_back
        mov edx, esp
        expect_d edx, ebp
        call word CODE_SEL:.c16w                ; a 16-bit frame
        lea edx, [ebp - 4]
        expect_d dword [D + 620h], edx
        mov edx, esp
        expect_d edx, ebp
        expect_d dword [D + 628h], .in32_back
        jmp .rings

        bits 16
.c16:   mov [dword D + 610h], esp
        push ax
        mov [dword D + 614h], esp
        pop ax
        mov eax, [esp]
        mov [dword D + 618h], eax
        o32 retf
.c16w:  mov [dword D + 620h], esp
        call dword CODE32_SEL:.in32             ; and 32-bit code from there
.in32_back:
        retf
        bits 32
.in32:  mov eax, [esp]
        mov [D + 628h], eax
        retf

.rings:
        step_d "to ring 3 by a 32-bit RETF"
        pm32_ring0_stack STACK32 - 400h
        mov ax, FLAT_SEL
        mov ds, ax
        push dword FLAT3_SEL
        push dword STACK32 - 1000h
        push dword CODE32_3_SEL
        push dword .ring3
        retf
.ring3: mov eax, cs
        expect_d eax, CODE32_3_SEL
        mov eax, ss
        expect_d eax, FLAT3_SEL
        mov edx, esp
        expect_d edx, STACK32 - 1000h
        mov eax, ds
        expect_d eax, 0                         ; FLAT_SEL (DPL 0) was nulled
        mov ax, FLAT3_SEL
        mov ds, ax
        mov es, ax

        step_d "a 386 call gate into ring 0 with two dword parameters"
        push dword 11111111h
        push dword 22222222h
        call GATE32:0
.gate_back:
        mov edx, esp
        expect_d edx, STACK32 - 1000h           ; RETF 8 took the parameters
        mov eax, cs
        expect_d eax, CODE32_3_SEL
        expect_d dword [D + 700h], STACK32 - 400h - 24
        expect_d dword [D + 704h], .gate_back
        expect_d dword [D + 708h], CODE32_3_SEL
        expect_d dword [D + 70Ch], 22222222h
        expect_d dword [D + 710h], 11111111h
        expect_d dword [D + 714h], STACK32 - 1000h - 8
        expect_d dword [D + 718h], FLAT3_SEL
        expect_d dword [D + 71Ch], FLAT_SEL     ; ring 0's SS from the TSS
        call HOME32:0

; Ring 0 through GATE32: notes its frame, returns to ring 3.
ring_0: mov [D + 700h], esp
        mov eax, [esp]
        mov [D + 704h], eax
        movzx eax, word [esp + 4]
        mov [D + 708h], eax
        mov eax, [esp + 8]
        mov [D + 70Ch], eax
        mov eax, [esp + 12]
        mov [D + 710h], eax
        mov eax, [esp + 16]
        mov [D + 714h], eax
        movzx eax, word [esp + 20]
        mov [D + 718h], eax
        mov eax, ss
        mov [D + 71Ch], eax
        retf 8

; Ring 0 through HOME32: back on the stack the test had.
home_0: mov eax, cs
        expect_d eax, CODE32_SEL
        mov edx, esp
        expect_d edx, STACK32 - 400h - 16
        pm32_back_home
        pop ebx
        ret
